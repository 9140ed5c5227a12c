#include "recorddatabase.h"

#include <QAtomicInteger>
#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString tableName = QStringLiteral("wificonfig_runs");
// The row's own id, given when the record is first appended: a spooled row
// inserted twice (a crash between the insert and the spool's rewrite) is
// ignored the second time.
const QString rowIdColumn = QStringLiteral("row_id");
// libpq waits this long for a server that does not answer, unless the URL says.
const QString defaultConnectTimeout = QStringLiteral("connect_timeout=10");
// Another process writing the SQLite file is waited for this long.
const QString sqliteBusyTimeout = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
// Any key of PostgreSQL's advisory locks, the same in every process: the
// table is created by one process at a time.
const qint64 createTableLockKey = 0x7769666963666700; // "wificfg"

bool isPostgres(const QString &driver)
{
    return driver == QLatin1String("QPSQL");
}

// The column types of each driver: SQLite keeps the time as ISO 8601 text,
// which its date functions read and which sorts in time order.
QString columnType(const QString &driver, const QString &column)
{
    if (column == QLatin1String("time"))
        return isPostgres(driver) ? QStringLiteral("timestamp with time zone") : QStringLiteral("text");
    if (column == QLatin1String("seconds"))
        return isPostgres(driver) ? QStringLiteral("numeric") : QStringLiteral("real");
    return QStringLiteral("text");
}

QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

QString createTableStatement(const QString &driver)
{
    QStringList columns{isPostgres(driver) ? QStringLiteral("id bigint generated always as identity primary key")
                                           : QStringLiteral("id integer primary key"),
                        quoted(rowIdColumn) + QStringLiteral(" text not null unique")};
    for (const QString &column : RunRecord::columns())
        columns << quoted(column) + QLatin1Char(' ') + columnType(driver, column);
    return QStringLiteral("create table if not exists %1 (%2)").arg(tableName, columns.join(QStringLiteral(", ")));
}

// Both PostgreSQL and SQLite (3.24 and later) take ON CONFLICT ... DO NOTHING.
QString insertStatement(const QString &driver)
{
    QStringList names{quoted(rowIdColumn)};
    QStringList values{QStringLiteral("?")};
    for (const QString &column : RunRecord::columns()) {
        names << quoted(column);
        values << (column == QLatin1String("time") && isPostgres(driver)
                       ? QStringLiteral("cast(? as timestamp with time zone)")
                       : QStringLiteral("?"));
    }
    return QStringLiteral("insert into %1 (%2) values (%3) on conflict (%4) do nothing")
        .arg(tableName, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")), quoted(rowIdColumn));
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A driver's message on one line.
QString errorText(const QSqlError &error)
{
    QString text = error.text().simplified();
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

void syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

// The spool file, open and locked (flock, exclusive) by this process. Whoever
// rewrites the spool replaces it (rename) or removes it while holding the
// lock, so a lock taken on a file that is no longer the one at the path is
// let go and taken again on the current one.
class LockedSpool
{
public:
    ~LockedSpool()
    {
        if (fd >= 0)
            ::close(fd); // lets the lock go
    }

    // False with the reason when it cannot; with `create` false, true and
    // isOpen() false when there is no spool file.
    bool lock(const QString &path, bool create, QString *error)
    {
        const QByteArray name = QFile::encodeName(path);
        for (;;) {
            fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
            if (fd < 0) {
                if (!create && errno == ENOENT)
                    return true;
                *error = systemError();
                return false;
            }
            int locked;
            while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
            }
            struct stat held = {}, current = {};
            if (locked != 0 || ::fstat(fd, &held) != 0) {
                *error = systemError();
                return false;
            }
            if (::stat(name.constData(), &current) == 0 && current.st_dev == held.st_dev
                && current.st_ino == held.st_ino)
                return true;
            ::close(fd);
            fd = -1;
        }
    }
    bool isOpen() const { return fd >= 0; }
    int handle() const { return fd; }

private:
    int fd = -1;
};

} // namespace

// A record as one row: its own id, the database it belongs to (as shown,
// without a password), and the record's fields.
struct RecordDatabase::Row
{
    QString id;
    QString database;
    QStringList fields;

    QByteArray spoolLine() const
    {
        QJsonObject values;
        const QStringList columns = RunRecord::columns();
        for (int i = 0; i < columns.size(); ++i)
            values.insert(columns.at(i), fields.value(i));
        const QJsonObject object{{QStringLiteral("id"), id},
                                 {QStringLiteral("database"), database},
                                 {QStringLiteral("record"), values}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    // False for a line that is not a whole row (one a crash cut short).
    static bool fromSpoolLine(const QByteArray &line, Row *row)
    {
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        row->id = object.value(QStringLiteral("id")).toString();
        row->database = object.value(QStringLiteral("database")).toString();
        const QJsonObject values = object.value(QStringLiteral("record")).toObject();
        row->fields.clear();
        for (const QString &column : RunRecord::columns())
            row->fields << values.value(column).toString();
        return !row->id.isEmpty() && !values.isEmpty();
    }
};

bool DatabaseUrl::parse(const QString &text, DatabaseUrl *parsed, QString *error)
{
    DatabaseUrl url;
    url.shown = urlWithoutPassword(text);
    if (text.startsWith(QLatin1String("sqlite:"))) {
        url.driver = QStringLiteral("QSQLITE");
        url.database = text.mid(7);
        if (url.database.startsWith(QLatin1String("//"))) // sqlite:///absolute/path
            url.database = QUrl::fromPercentEncoding(url.database.mid(2).toUtf8());
        if (url.database.isEmpty()) {
            *error = QStringLiteral("%1 names no file (sqlite:PATH)").arg(url.shown);
            return false;
        }
        *parsed = url;
        return true;
    }
    const QUrl qurl(text, QUrl::StrictMode);
    const QString scheme = qurl.scheme();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        *error = QStringLiteral("%1 is no database URL this program knows: postgresql://user:password@host:port/"
                                "database or sqlite:PATH")
                     .arg(url.shown);
        return false;
    }
    const QString path = qurl.path(QUrl::FullyDecoded);
    if (!qurl.isValid() || !text.contains(QLatin1String("://")) || path.mid(1).contains(QLatin1Char('/'))
        || !qurl.fragment().isEmpty()) {
        *error = QStringLiteral("%1 is not a valid database URL (postgresql://user:password@host:port/database; "
                                "percent-encode @, : and / in the user name or password, such as %40 for @)")
                     .arg(url.shown);
        return false;
    }
    url.driver = QStringLiteral("QPSQL");
    url.user = qurl.userName(QUrl::FullyDecoded);
    url.password = qurl.password(QUrl::FullyDecoded);
    url.host = qurl.host(QUrl::FullyDecoded);
    url.port = qurl.port(-1);
    url.database = path.mid(1);
    QStringList options;
    bool timeoutGiven = false;
    for (const auto &item : QUrlQuery(qurl).queryItems(QUrl::FullyDecoded)) {
        if (item.first == QLatin1String("password")) { // masked as the user information's
            url.password = item.second;
            continue;
        }
        // Qt SQL hands the options to libpq separated by blanks, unquoted.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.,:/@+=-]*$"));
        if (item.first.isEmpty() || !plain.match(item.first).hasMatch() || !plain.match(item.second).hasMatch()) {
            *error = QStringLiteral("%1: the option %2 cannot be passed on").arg(url.shown, item.first);
            return false;
        }
        options << item.first + QLatin1Char('=') + item.second;
        timeoutGiven = timeoutGiven || item.first == QLatin1String("connect_timeout");
    }
    if (!timeoutGiven)
        options << defaultConnectTimeout;
    url.options = options.join(QLatin1Char(';'));
    *parsed = url;
    return true;
}

bool isDatabaseUrl(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^(postgresql:|postgres:|sqlite:|[A-Za-z][A-Za-z0-9+.-]*://)"));
    return scheme.match(target).hasMatch();
}

QString withoutPasswords(const QString &text, const QStringList &passwords)
{
    static const QString mask = QStringLiteral("****");
    QString result = text;
    for (const QString &password : passwords) {
        if (password.isEmpty())
            continue;
        result.replace(password, mask);
        result.replace(QString::fromLatin1(QUrl::toPercentEncoding(password)), mask);
    }
    // The user information of a URL: up to its last "@" before a blank.
    static const QRegularExpression inUrl(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s:/@]*:)\\S+@"));
    result.replace(inUrl, QStringLiteral("\\1") + mask + QLatin1Char('@'));
    // libpq's connection strings (password=secret, password = 'it\'s') and a
    // URL's query (?password=secret&sslmode=require).
    static const QRegularExpression keyword(QStringLiteral("(password\\s*=\\s*)('(?:[^'\\\\]|\\\\.)*'|[^\\s&]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    result.replace(keyword, QStringLiteral("\\1") + mask);
    return result;
}

// A URL on its own: everything between the user's name and the last "@" is
// hidden, whatever the password holds (a blank, a raw "@", "?" or "#"). An
// "@" in the options hides more than the password: never less.
QString urlWithoutPassword(const QString &url)
{
    QString shown = url;
    const int authority = shown.indexOf(QLatin1String("://"));
    const int at = shown.lastIndexOf(QLatin1Char('@'));
    if (authority >= 0 && at > authority) {
        const int colon = shown.indexOf(QLatin1Char(':'), authority + 3);
        if (colon >= 0 && colon < at)
            shown.replace(colon + 1, at - colon - 1, QStringLiteral("****"));
    }
    return withoutPasswords(shown);
}

RecordDatabase::RecordDatabase(const QString &url, const QString &spoolFile)
    : spoolPath(QFileInfo(spoolFile).absoluteFilePath())
{
    static QAtomicInteger<quint64> connections;
    connectionName = QStringLiteral("wificonfig-record-%1").arg(connections.fetchAndAddRelaxed(1));
    if (!DatabaseUrl::parse(url, &this->url, &urlError))
        this->url.shown = urlWithoutPassword(url);
}

RecordDatabase::~RecordDatabase()
{
    if (!db.isValid())
        return;
    db.close();
    db = QSqlDatabase(); // the last handle goes before the connection is removed
    QSqlDatabase::removeDatabase(connectionName);
}

QString RecordDatabase::shownName() const
{
    return url.shown;
}

QString RecordDatabase::driverPackage(const QString &driver)
{
    const QString kind = isPostgres(driver) ? QStringLiteral("psql") : QStringLiteral("sqlite");
#if QT_VERSION_MAJOR >= 6
    return QStringLiteral("libqt6sql6-") + kind;
#else
    return QStringLiteral("libqt5sql5-") + kind;
#endif
}

QString RecordDatabase::masked(const QString &text) const
{
    return withoutPasswords(text, {url.password});
}

bool RecordDatabase::open(QString *error)
{
    const auto fail = [&](const QString &reason) {
        *error = QStringLiteral("Cannot record into %1: %2").arg(url.shown, masked(reason));
        return false;
    };
    if (!urlError.isEmpty()) {
        *error = urlError;
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(url.driver))
        return fail(QStringLiteral("Qt SQL's %1 driver is not installed (Debian's package %2)")
                        .arg(url.driver, driverPackage(url.driver)));
    // A row that fails later must have somewhere to go; the spool is
    // rewritten (and removed) in its folder.
    const QFileInfo spoolInfo(spoolPath);
    const bool spoolWritable =
        ::access(QFile::encodeName(spoolInfo.absolutePath()).constData(), W_OK) == 0
        && (!spoolInfo.exists()
            || (spoolInfo.isFile() && ::access(QFile::encodeName(spoolPath).constData(), R_OK | W_OK) == 0));
    if (!spoolWritable)
        return fail(QStringLiteral("the spool file %1 cannot be written").arg(spoolPath));
    QString reason;
    if (!connect(&reason) || !createTable(&reason))
        return fail(reason);
    // Proves that rows can go in (a read-only file, a role without the right
    // to insert), without leaving one.
    RunRecord probe;
    probe.started = QDateTime::currentDateTime();
    if (!insert(Row{QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces), url.shown,
                    probe.fields()},
                &reason, false))
        return fail(reason);
    // What earlier runs of this station left in the spool goes in now; what
    // cannot stays there for the next run and is not this run's failure.
    if (!flushSpool(&reason))
        qWarning().noquote() << QStringLiteral("wificonfig: %1").arg(masked(reason));
    return true;
}

bool RecordDatabase::connect(QString *error)
{
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(url.driver, connectionName);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(url.database);
    if (isPostgres(url.driver)) {
        db.setHostName(url.host);
        db.setPort(url.port);
        db.setUserName(url.user);
        db.setPassword(url.password); // empty: libpq looks in PGPASSWORD and PGPASSFILE
        db.setConnectOptions(url.options);
    } else {
        db.setConnectOptions(sqliteBusyTimeout);
    }
    connected = db.open();
    if (!connected) {
        *error = errorText(db.lastError());
        return false;
    }
    // libpq prints the server's notices on standard error ("relation ...
    // already exists, skipping"): only warnings and errors.
    if (isPostgres(url.driver))
        QSqlQuery(db).exec(QStringLiteral("set client_min_messages to warning"));
    return true;
}

bool RecordDatabase::createTable(QString *error)
{
    QSqlQuery query(db);
    // PostgreSQL's "if not exists" does not hold when two sessions create the
    // table at the same moment: one of them would fail. They take turns.
    const bool serialized = isPostgres(url.driver);
    bool done = (!serialized || db.transaction())
                && (!serialized || query.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(createTableLockKey)))
                && query.exec(createTableStatement(url.driver)) && (!serialized || db.commit());
    if (!done) {
        *error = errorText(query.lastError().isValid() ? query.lastError() : db.lastError());
        if (serialized)
            db.rollback();
    }
    return done;
}

bool RecordDatabase::insert(const Row &row, QString *error, bool keep)
{
    bool inserted = db.transaction();
    QSqlError failure = db.lastError();
    if (inserted) {
        QSqlQuery query(db);
        inserted = query.prepare(insertStatement(url.driver));
        if (inserted) {
            query.addBindValue(row.id);
            const QStringList columns = RunRecord::columns();
            for (int i = 0; i < columns.size(); ++i) {
                if (columns.at(i) == QLatin1String("seconds"))
                    query.addBindValue(row.fields.value(i).toDouble());
                else
                    query.addBindValue(row.fields.value(i));
            }
            inserted = query.exec();
        }
        if (!inserted)
            failure = query.lastError();
        query.finish();
        if (inserted && !(keep ? db.commit() : db.rollback())) {
            inserted = false;
            failure = db.lastError();
        }
        if (!inserted)
            db.rollback();
    }
    if (!inserted) {
        *error = errorText(failure);
        // The connection may be gone (a stopped server): the next row connects anew.
        db.close();
        connected = false;
    }
    return inserted;
}

bool RecordDatabase::flushSpool(QString *error)
{
    LockedSpool locked;
    if (!locked.lock(spoolPath, false, error)) {
        *error = QStringLiteral("cannot read the spool file %1: %2").arg(spoolPath, *error);
        return false;
    }
    if (!locked.isOpen())
        return true;
    QFile file;
    QByteArray content;
    if (!file.open(locked.handle(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !file.seek(0)
        || (content = file.readAll(), file.error() != QFileDevice::NoError)) {
        *error = QStringLiteral("cannot read the spool file %1: %2").arg(spoolPath, file.errorString());
        return false;
    }
    QList<QByteArray> kept;
    QList<QByteArray> damaged;
    int inserted = 0;
    bool blocked = false; // a row of this database did not go in: the later ones wait behind it
    QString reason;
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        Row row;
        if (!Row::fromSpoolLine(line, &row)) {
            damaged << line;
            continue;
        }
        if (row.database != url.shown || blocked) {
            kept << line;
            continue;
        }
        if ((connected || connect(&reason)) && insert(row, &reason)) {
            ++inserted;
        } else {
            blocked = true;
            kept << line;
        }
    }
    if (inserted == 0 && damaged.isEmpty()) {
        if (blocked)
            *error = QStringLiteral("the spooled rows stay in %1: %2").arg(spoolPath, reason);
        return !blocked;
    }
    if (!damaged.isEmpty()) {
        // A line cut short by a crash holds no whole row; it is kept aside, not lost.
        QFile aside(spoolPath + QStringLiteral(".damaged"));
        if (aside.open(QIODevice::WriteOnly | QIODevice::Append))
            aside.write(damaged.join('\n') + '\n');
        qWarning().noquote() << QStringLiteral("wificonfig: %1 damaged line(s) of the spool file moved to %2")
                                    .arg(damaged.size())
                                    .arg(aside.fileName());
    }
    // The rows that went in leave the spool; should this process end before
    // the spool is rewritten, they go in again and are ignored then.
    if (kept.isEmpty()) {
        if (::unlink(QFile::encodeName(spoolPath).constData()) != 0) {
            *error = QStringLiteral("cannot remove the spool file %1: %2").arg(spoolPath, systemError());
            return false;
        }
        syncFolderOf(spoolPath);
    } else {
        QSaveFile rewritten(spoolPath);
        if (!rewritten.open(QIODevice::WriteOnly) || rewritten.write(kept.join('\n') + '\n') < 0
            || !rewritten.commit()) {
            *error = QStringLiteral("cannot rewrite the spool file %1: %2").arg(spoolPath, rewritten.errorString());
            return false;
        }
        syncFolderOf(spoolPath);
    }
    if (inserted > 0)
        qWarning().noquote() << QStringLiteral("wificonfig: %1 spooled row(s) inserted into %2").arg(inserted).arg(url.shown);
    if (blocked)
        *error = QStringLiteral("the spooled rows stay in %1: %2").arg(spoolPath, reason);
    return !blocked;
}

bool RecordDatabase::spool(const Row &row, QString *error)
{
    LockedSpool locked;
    const bool existed = QFileInfo::exists(spoolPath);
    if (!locked.lock(spoolPath, true, error))
        return false;
    QByteArray line = row.spoolLine();
    // A line cut short by a crash must not swallow this one.
    const off_t size = ::lseek(locked.handle(), 0, SEEK_END);
    char last = '\n';
    if (size > 0 && ::pread(locked.handle(), &last, 1, size - 1) == 1 && last != '\n')
        line.prepend('\n');
    QFile file;
    if (!file.open(locked.handle(), QIODevice::WriteOnly | QIODevice::Append, QFileDevice::DontCloseHandle)
        || file.write(line) != line.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    if (::fsync(locked.handle()) != 0) {
        *error = systemError();
        return false;
    }
    if (!existed)
        syncFolderOf(spoolPath);
    return true;
}

RecordSink::Appended RecordDatabase::append(const RunRecord &record, QString *error)
{
    const Row row{QUuid::createUuid().toString(QUuid::WithoutBraces), url.shown, record.fields()};
    // The spooled rows first: the rows go in oldest first.
    QString reason;
    if ((connected || connect(&reason)) && flushSpool(&reason) && insert(row, &reason))
        return Appended::Written;
    QString spoolError;
    if (spool(row, &spoolError)) {
        *error = QStringLiteral("Cannot insert into %1: %2; the row is spooled in %3 and goes in at the next run "
                                "that reaches the database")
                     .arg(url.shown, masked(reason), spoolPath);
        return Appended::Spooled;
    }
    *error = QStringLiteral("Cannot insert into %1: %2; nor spool the row in %3: %4")
                 .arg(url.shown, masked(reason), spoolPath, spoolError);
    return Appended::Failed;
}
