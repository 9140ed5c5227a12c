// Records in a database: the real program against simulated modules and a
// real PostgreSQL server of the test's own (never a mock), and an SQLite file.
// Rows from several processes, a server that goes away mid-run (the spool),
// databases that cannot be used (nothing sent), and passwords never shown.

#include "postgresserver.h"
#include "recorddatabase.h"
#include "testsupport.h"
#include "toolprocess.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

class TestRecordDatabase : public QObject
{
    Q_OBJECT

private slots:
    void parseUrl_data();
    void parseUrl();
    void masking_data();
    void masking();
    void twoProcessesIntoOneDatabase_data();
    void twoProcessesIntoOneDatabase();
    void serverStoppedDuringRun();
    void laterInsertFlushesTheSpool();
    void databaseRefused_data();
    void databaseRefused();
    void spoolAfterACrash_data();
    void spoolAfterACrash();
};

namespace {

// The database a test records into: a private PostgreSQL server, or an
// SQLite file in the test's folder.
class Database
{
public:
    // False, with the reason, when the server does not start.
    bool start(const QString &kind, const QString &folder, QString *error)
    {
        if (kind == QLatin1String("sqlite")) {
            sqliteFile = folder + QStringLiteral("/line.db");
            return true;
        }
        server = std::make_unique<PostgresServer>();
        return server->start(error);
    }
    QString url() const { return server ? server->url(server->password()) : QStringLiteral("sqlite:") + sqliteFile; }
    PostgresServer &postgres() { return *server; }

    // The rows of wificonfig_runs, in the order they went in, their fields
    // separated by "|".
    QStringList rows(const QString &columns, QString *error) const
    {
        return query(QStringLiteral("select %1 from wificonfig_runs order by id").arg(columns), error);
    }
    QStringList query(const QString &sql, QString *error) const
    {
        if (server)
            return server->query(sql, error);
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-reader"));
            db.setDatabaseName(sqliteFile);
            QSqlQuery query(db);
            if (!db.open() || !query.exec(sql))
                *error = db.lastError().text() + query.lastError().text();
            while (query.next()) {
                QStringList fields;
                for (int i = 0; i < query.record().count(); ++i)
                    fields << query.value(i).toString();
                rows << fields.join(QLatin1Char('|'));
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-reader"));
        return rows;
    }

private:
    std::unique_ptr<PostgresServer> server;
    QString sqliteFile;
};

// The rows of a test that runs on both databases.
void addDatabaseKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("postgresql") << "postgresql";
    QTest::newRow("sqlite") << "sqlite";
}

QStringList portArguments(const std::vector<std::unique_ptr<SimulatedModule>> &modules, int from, int count)
{
    QStringList arguments;
    for (int i = from; i < from + count; ++i)
        arguments << QStringLiteral("--port") << modules.at(i)->portName();
    return arguments;
}

QStringList fileLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

RunRecord recordOf(const QString &port)
{
    RunRecord record;
    record.started = QDateTime::currentDateTime();
    record.port = port;
    record.outcome = QStringLiteral("passed");
    record.seconds = 7.25;
    return record;
}

const QStringList runArguments{"--profile", "defaultSTA", "--poll", "20"};

} // namespace

#define START_DATABASE(database, kind, folder)                                                                         \
    do {                                                                                                               \
        QString startError;                                                                                            \
        QVERIFY2((database).start((kind), (folder), &startError), qPrintable(startError));                            \
    } while (false)

void TestRecordDatabase::parseUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("parts"); // user, password, host, port, database, options
    QTest::addColumn<QString>("shown");

    QTest::newRow("all parts, percent-encoded")
        << "postgresql://line%20one:p%40ss%3Aw%2F@db.plant:5433/runs?sslmode=require" << true << "QPSQL"
        << QStringList{"line one", "p@ss:w/", "db.plant", "5433", "runs", "sslmode=require;connect_timeout=10"}
        << "postgresql://line%20one:****@db.plant:5433/runs?sslmode=require";
    QTest::newRow("left to libpq") << "postgres:///runs?connect_timeout=3" << true << "QPSQL"
                                   << QStringList{"", "", "", "-1", "runs", "connect_timeout=3"}
                                   << "postgres:///runs?connect_timeout=3";
    QTest::newRow("IPv6 host, no password") << "postgresql://station@[::1]/runs" << true << "QPSQL"
                                            << QStringList{"station", "", "::1", "-1", "runs", "connect_timeout=10"}
                                            << "postgresql://station@[::1]/runs";
    QTest::newRow("password as an option") << "postgresql://station@db/runs?password=Hid%26den&sslmode=disable" << true
                                           << "QPSQL"
                                           << QStringList{"station", "Hid&den", "db", "-1", "runs",
                                                          "sslmode=disable;connect_timeout=10"}
                                           << "postgresql://station@db/runs?password=****&sslmode=disable";
    QTest::newRow("sqlite, relative") << "sqlite:records/line.db" << true << "QSQLITE"
                                      << QStringList{"", "", "", "-1", "records/line.db", ""}
                                      << "sqlite:records/line.db";
    QTest::newRow("sqlite, absolute") << "sqlite:///var/lib/line%201.db" << true << "QSQLITE"
                                      << QStringList{"", "", "", "-1", "/var/lib/line 1.db", ""}
                                      << "sqlite:///var/lib/line%201.db";
    QTest::newRow("unknown scheme") << "mysql://station:Hidden-7@db/runs" << false << "" << QStringList() << "";
    QTest::newRow("path too deep") << "postgresql://station:Hidden-7@db/runs/more" << false << "" << QStringList()
                                   << "";
    QTest::newRow("raw @ in password") << "postgresql://station:Hid@den-7@db/runs" << false << "" << QStringList()
                                       << "";
    QTest::newRow("raw blank in password") << "postgresql://station:Hid den-7@db/runs" << false << ""
                                           << QStringList() << "";
    QTest::newRow("raw ? and # in password") << "postgresql://station:Hid?#den-7@db/runs" << false << ""
                                             << QStringList() << "";
    QTest::newRow("raw @, blank and ? in password") << "postgresql://station:Hid@den-7 ?x@db/runs" << false << ""
                                                    << QStringList() << "";
    QTest::newRow("option with a blank") << "postgresql://station:Hidden-7@db/runs?options=-c%20x" << false << ""
                                         << QStringList() << "";
    QTest::newRow("sqlite without a file") << "sqlite:" << false << "" << QStringList() << "";
    QTest::newRow("no authority") << "postgresql:line" << false << "" << QStringList() << "";
}

// A URL's parts arrive percent-decoded; a refused URL is told without its
// password.
void TestRecordDatabase::parseUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QFETCH(QString, driver);
    QFETCH(QStringList, parts);
    QFETCH(QString, shown);

    DatabaseUrl parsed;
    QString error;
    QCOMPARE(DatabaseUrl::parse(url, &parsed, &error), valid);
    if (!valid) {
        QVERIFY(!error.isEmpty());
        QVERIFY2(!error.contains(QLatin1String("Hidden")) && !error.contains(QLatin1String("den-7")),
                 qPrintable(error));
        return;
    }
    QCOMPARE(parsed.driver, driver);
    QCOMPARE((QStringList{parsed.user, parsed.password, parsed.host, QString::number(parsed.port), parsed.database,
                          parsed.options}),
             parts);
    QCOMPARE(parsed.shown, shown);
    QVERIFY(isDatabaseUrl(url));
}

void TestRecordDatabase::masking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QString>("masked");

    QTest::newRow("URL in a sentence") << "cannot reach postgresql://station:Hid@den@db:5432/runs now" << QStringList()
                                       << "cannot reach postgresql://station:****@db:5432/runs now";
    QTest::newRow("URL without password") << "postgresql://station@db/runs" << QStringList()
                                          << "postgresql://station@db/runs";
    QTest::newRow("libpq keywords") << "host=db password='it\\'s me' user=x PASSWORD=plain" << QStringList()
                                    << "host=db password=**** user=x PASSWORD=****";
    QTest::newRow("echoed by a driver") << "FATAL: role \"s3cret x\" / s3cret%20x" << QStringList{"s3cret x"}
                                        << "FATAL: role \"****\" / ****";
}

void TestRecordDatabase::masking()
{
    QFETCH(QString, text);
    QFETCH(QStringList, passwords);
    QFETCH(QString, masked);
    QCOMPARE(withoutPasswords(text, passwords), masked);
}

void TestRecordDatabase::twoProcessesIntoOneDatabase_data()
{
    addDatabaseKinds();
}

// Two stations of eight modules each, started together (both create the
// table): sixteen rows, none lost or doubled, with typed time and seconds.
// The second PostgreSQL station finds its password in PGPASSFILE.
void TestRecordDatabase::twoProcessesIntoOneDatabase()
{
    QFETCH(QString, kind);
    WorkDir dir;
    Database database;
    START_DATABASE(database, kind, dir.path());
    auto modules = startModules(16);
    QCOMPARE(int(modules.size()), 16);

    QString secondUrl = database.url();
    QProcessEnvironment secondEnvironment;
    if (kind == QLatin1String("postgresql")) {
        PostgresServer &server = database.postgres();
        secondUrl = server.url(QString());
        const QString passFile = dir.path() + QStringLiteral("/pgpass");
        QFile pass(passFile);
        QVERIFY(pass.open(QIODevice::WriteOnly));
        pass.write(QStringLiteral("%1:%2:%3:%4:%5\n")
                       .arg(server.host())
                       .arg(server.port())
                       .arg(server.database(), server.role(), server.password())
                       .toUtf8());
        pass.close();
        QVERIFY(pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        secondEnvironment.insert(QStringLiteral("PGPASSFILE"), passFile);
    }
    auto first = startTool(dir.path(), portArguments(modules, 0, 8) + runArguments + QStringList{"--record", database.url()},
                               {});
    auto second = startTool(dir.path(), portArguments(modules, 8, 8) + runArguments + QStringList{"--record", secondUrl},
                                secondEnvironment);
    const Finished firstDone = waitFor(*first);
    const Finished secondDone = waitFor(*second);
    QVERIFY2(firstDone.exitCode == 0, qPrintable(firstDone.err));
    QVERIFY2(secondDone.exitCode == 0, qPrintable(secondDone.err));

    QString error;
    const QStringList rows = database.rows(QStringLiteral("port, outcome, seconds, row_id"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 16);
    QSet<QString> ports, ids;
    for (const QString &row : rows) {
        const QStringList fields = row.split(QLatin1Char('|'));
        ports.insert(fields.value(0));
        ids.insert(fields.value(3));
        QCOMPARE(fields.value(1), QStringLiteral("passed"));
        QVERIFY2(fields.value(2).toDouble() >= 5.0, qPrintable(row)); // the module's fixed waits, as a number
    }
    QCOMPARE(ids.size(), 16);
    for (const auto &module : modules)
        QVERIFY2(ports.contains(module->portName()), qPrintable(module->portName()));
    // The time is the run's, with its offset.
    const QString recent = kind == QLatin1String("postgresql")
                               ? QStringLiteral("select count(*) from wificonfig_runs where \"time\" between now() - "
                                                "interval '5 minutes' and now()")
                               : QStringLiteral("select count(*) from wificonfig_runs where julianday(\"time\") between "
                                                "julianday('now') - 5.0 / 1440 and julianday('now')");
    QCOMPARE(database.query(recent, &error), QStringList{QStringLiteral("16")});
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/wificonfig-spool.jsonl")));
}

// The server stops while a module is being configured: its row goes to the
// spool (the default file in the working folder), the status is 74, and the
// next run after the server is back inserts it before its own row.
void TestRecordDatabase::serverStoppedDuringRun()
{
    WorkDir dir;
    Database database;
    START_DATABASE(database, QStringLiteral("postgresql"), dir.path());
    PostgresServer &server = database.postgres();
    auto modules = startModules(2);
    QCOMPARE(int(modules.size()), 2);
    const QString spool = dir.path() + QStringLiteral("/wificonfig-spool.jsonl");

    auto cut = startTool(dir.path(), portArguments(modules, 0, 1) + runArguments + QStringList{"--record", database.url()});
    QVERIFY(waitUntil([&] { return modules.at(0)->commands().contains(QStringLiteral("AT+Z")); }));
    QString error;
    QVERIFY2(server.stop(&error), qPrintable(error));
    const Finished cutDone = waitFor(*cut);
    QCOMPARE(cutDone.exitCode, 74);
    QVERIFY2(cutDone.err.contains(QStringLiteral("spooled in ") + spool), qPrintable(cutDone.err));
    QVERIFY2(cutDone.err.contains(QStringLiteral("station:****@")), qPrintable(cutDone.err));
    QVERIFY(!(cutDone.err + cutDone.out).contains(QStringLiteral("s3cret")));
    const QStringList spooled = fileLines(spool);
    QCOMPARE(spooled.size(), 1);
    QVERIFY2(spooled.first().contains(modules.at(0)->portName()) && !spooled.first().contains(QStringLiteral("s3cret")),
             qPrintable(spooled.first()));

    QVERIFY2(server.start(&error), qPrintable(error));
    auto next = startTool(dir.path(), portArguments(modules, 1, 1) + runArguments + QStringList{"--record", database.url()});
    const Finished nextDone = waitFor(*next);
    QVERIFY2(nextDone.exitCode == 0, qPrintable(nextDone.err));
    QCOMPARE(database.rows(QStringLiteral("port"), &error),
             (QStringList{modules.at(0)->portName(), modules.at(1)->portName()}));
    QVERIFY(!QFile::exists(spool));
}

// In one process: the server is gone when the first port's row comes (it is
// spooled) and back for the second port's, which brings the spooled row in
// first. Nothing is left behind, so the status is 0.
void TestRecordDatabase::laterInsertFlushesTheSpool()
{
    WorkDir dir;
    Database database;
    START_DATABASE(database, QStringLiteral("postgresql"), dir.path());
    PostgresServer &server = database.postgres();
    auto modules = startModules(2);
    QCOMPARE(int(modules.size()), 2);
    SimulatedModule::LineTiming slow;
    slow.answerDelayMs = 500; // several seconds behind the first port
    modules.at(1)->setLineTiming(slow);
    const QString spool = dir.path() + QStringLiteral("/station spool.jsonl");

    auto process = startTool(dir.path(), portArguments(modules, 0, 2) + runArguments
                                             + QStringList{"--record", database.url(), "--spool", spool});
    QVERIFY(waitUntil([&] { return modules.at(0)->commands().contains(QStringLiteral("AT+Z")); }));
    QString error;
    QVERIFY2(server.stop(&error), qPrintable(error));
    QVERIFY(waitUntil([&] { return fileLines(spool).size() == 1; }));
    QVERIFY2(!modules.at(1)->commands().contains(QStringLiteral("AT+WSKEY")), "the second port must still be running");
    QVERIFY2(server.start(&error), qPrintable(error));
    const Finished finished = waitFor(*process);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QVERIFY2(finished.err.contains(QStringLiteral("spooled in ") + spool), qPrintable(finished.err));
    QCOMPARE(database.rows(QStringLiteral("port"), &error),
             (QStringList{modules.at(0)->portName(), modules.at(1)->portName()}));
    QVERIFY(!QFile::exists(spool));
}

void TestRecordDatabase::databaseRefused_data()
{
    QTest::addColumn<QString>("kind"); // the database started for the row: postgresql, sqlite, or none
    QTest::addColumn<QString>("url");  // "{url}" the started database's, "{port}" its port, "{dir}" the test folder
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("told"); // what standard error says

    QTest::newRow("wrong password") << "postgresql"
                                    << "postgresql://station:Wr0ng%40Secret@127.0.0.1:{port}/line" << QStringList()
                                    << "password authentication failed";
    QTest::newRow("no such database") << "postgresql" << "{url}" << QStringList() << "";
    QTest::newRow("no server there") << "none" << "postgresql://station:Wr0ng%40Secret@127.0.0.1:1/line"
                                     << QStringList() << "Cannot record into postgresql://station:****@127.0.0.1:1/line";
    QTest::newRow("unknown scheme") << "none" << "mysql://station:Wr0ng%40Secret@127.0.0.1/line" << QStringList()
                                    << "no database URL";
    QTest::newRow("sqlite folder missing") << "none" << "sqlite:{dir}/missing/line.db" << QStringList()
                                           << "Cannot record into sqlite:";
    QTest::newRow("sqlite path is a folder") << "none" << "sqlite:{dir}" << QStringList() << "";
    QTest::newRow("sqlite file is no database") << "none" << "sqlite:{dir}/settings.ini" << QStringList() << "";
    QTest::newRow("spool cannot be written") << "sqlite" << "{url}" << QStringList{"--spool", "{dir}/missing/spool"}
                                             << "spool file";
}

// A database that cannot take rows at the start stops the run before
// anything is sent (64), and says why without the password.
void TestRecordDatabase::databaseRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, url);
    QFETCH(QStringList, extra);
    QFETCH(QString, told);
    WorkDir dir;
    dir.writeSettings("[Config]\nAutoMode=1\n");
    Database database;
    if (kind != QLatin1String("none"))
        START_DATABASE(database, kind, dir.path());
    if (url == QLatin1String("{url}") && kind == QLatin1String("postgresql"))
        url = database.postgres().url(database.postgres().password()).replace(QStringLiteral("/line"), QStringLiteral("/other"));
    else if (url == QLatin1String("{url}"))
        url = database.url();
    if (kind == QLatin1String("postgresql"))
        url.replace(QStringLiteral("{port}"), QString::number(database.postgres().port()));
    url.replace(QStringLiteral("{dir}"), dir.path());
    extra.replaceInStrings(QStringLiteral("{dir}"), dir.path());
    auto modules = startModules(1);
    QCOMPARE(int(modules.size()), 1);

    auto process = startTool(dir.path(), portArguments(modules, 0, 1) + runArguments + QStringList{"--record", url} + extra);
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 64);
    QVERIFY2(finished.err.contains(told), qPrintable(finished.err));
    const QString shown = finished.out + finished.err;
    for (const char *secret : {"Wr0ng", "Secret", "s3cret"})
        QVERIFY2(!shown.contains(QLatin1String(secret)), qPrintable(shown));
    QVERIFY2(modules.at(0)->received().isEmpty(), "nothing is sent");
}

void TestRecordDatabase::spoolAfterACrash_data()
{
    addDatabaseKinds();
}

// The spool as a crash leaves it: a row already inserted (the crash came
// before the spool was rewritten), one not yet, one of another database, and
// a line cut short. Opening inserts the missing row once, keeps the other
// database's row, and moves the cut line aside.
void TestRecordDatabase::spoolAfterACrash()
{
    QFETCH(QString, kind);
    WorkDir dir;
    Database database;
    START_DATABASE(database, kind, dir.path());
    const QString spool = dir.path() + QStringLiteral("/spool.jsonl");
    QString error;
    QString shown;
    {
        RecordDatabase first(database.url(), spool);
        QVERIFY2(first.open(&error), qPrintable(error));
        QCOMPARE(first.append(recordOf(QStringLiteral("/dev/first")), &error), RecordSink::Appended::Written);
        shown = first.shownName();
    }
    database.query(QStringLiteral("insert into wificonfig_runs (row_id, port) values ('row-inserted', '/dev/inserted')"),
                   &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const auto line = [](const QString &id, const QString &database, const QString &port) {
        return QStringLiteral("{\"id\":\"%1\",\"database\":\"%2\",\"record\":{\"port\":\"%3\",\"time\":\"%4\","
                              "\"seconds\":\"7.5\",\"outcome\":\"passed\"}}\n")
            .arg(id, database, port, QDateTime::currentDateTime().toOffsetFromUtc(3600).toString(Qt::ISODate));
    };
    const QString otherDatabase = QStringLiteral("postgresql://station:****@elsewhere/line");
    const QString cut = QStringLiteral("{\"id\":\"row-cut\",\"database\":\"%1\",\"rec").arg(shown);
    QFile file(spool);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write((line(QStringLiteral("row-inserted"), shown, QStringLiteral("/dev/inserted"))
                + line(QStringLiteral("row-other"), otherDatabase, QStringLiteral("/dev/other"))
                + line(QStringLiteral("row-waiting"), shown, QStringLiteral("/dev/waiting")) + cut)
                   .toUtf8());
    file.close();

    RecordDatabase second(database.url(), spool);
    QVERIFY2(second.open(&error), qPrintable(error));
    QCOMPARE(second.append(recordOf(QStringLiteral("/dev/last")), &error), RecordSink::Appended::Written);
    QCOMPARE(database.rows(QStringLiteral("port"), &error),
             (QStringList{"/dev/first", "/dev/inserted", "/dev/waiting", "/dev/last"}));
    QCOMPARE(database.query(QStringLiteral("select seconds from wificonfig_runs where port = '/dev/waiting'"), &error),
             QStringList{QStringLiteral("7.5")});
    const QStringList left = fileLines(spool);
    QCOMPARE(left.size(), 1);
    QVERIFY2(left.first().contains(QLatin1String("row-other")), qPrintable(left.first()));
    QCOMPARE(fileLines(spool + QStringLiteral(".damaged")), QStringList{cut});
}

QTEST_MAIN(TestRecordDatabase)
#include "tst_recorddatabase.moc"
