// The command line on a production line: several ports in one command,
// values per unit, the check on its own, JSON for a line's own software, and
// a run stopped by a signal or a reader that went away.

#include "testsupport.h"
#include "toolprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <csignal>

class TestProduction : public QObject
{
    Q_OBJECT

private slots:
    void severalPortsOneFailing();
    void sixteenPortsTakeAboutAsLongAsOne();
    void setValues_data();
    void setValues();
    void checkOnly_data();
    void checkOnly();
    void json();
    void interruptedBySignal_data();
    void interruptedBySignal();
    void closedStandardOutput_data();
    void closedStandardOutput();
};

namespace {

QStringList modulePorts(const std::vector<std::unique_ptr<SimulatedModule>> &modules)
{
    QStringList arguments;
    for (const auto &module : modules)
        arguments << QStringLiteral("--port") << module->portName();
    return arguments;
}

// The record line of `port`, as fields.
QStringList recordOf(const QStringList &lines, const QString &port)
{
    for (const QString &line : lines) {
        const QStringList fields = recordFields(line);
        if (fields.value(Port) == port)
            return fields;
    }
    return {};
}

// A module that answers every read-back query with the values of the
// factory station profile, as one configured with it does.
void answerAsConfigured(SimulatedModule &module)
{
    module.overrideQuery(QStringLiteral("UARTTE"), QStringLiteral("20"));
    module.overrideQuery(QStringLiteral("NETP"), QStringLiteral("TCP,SERVER,8899,10.10.100.254"));
    module.overrideQuery(QStringLiteral("WANN"), QStringLiteral("DHCP"));
    module.overrideQuery(QStringLiteral("WSSSID"), QStringLiteral("lotn"));
    module.overrideQuery(QStringLiteral("WSKEY"), QStringLiteral("WPA2PSK,AES,pqvh2946"));
}

// Qt's lock file of a serial port, where the platform's lock directories
// hold one: the port's path without "/dev/", "/" as "_".
QStringList lockFilesOf(const QString &portName)
{
    QString name = portName;
    name.remove(0, 5).replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char *directory : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                                  "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QLatin1String(directory) + QStringLiteral("/LCK..") + name;
        if (QFile::exists(path))
            found << path;
    }
    return found;
}

// The program as startTool() starts it, but exec'd by sh after `shell` has
// set up what QProcess cannot: closed standard streams, limits, signals
// ignored. `shell` ends with `exec "$0" "$@"`.
std::unique_ptr<QProcess> startThroughShell(const QString &dir, const QString &shell, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(dir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral("/bin/sh"), QStringList{"-c", shell, QStringLiteral(WIFICONFIG_PATH)} + arguments);
    return process;
}

} // namespace

// Each port has its own conversation; one refusing module fails only its
// own run, and the exit status is the worst outcome.
void TestProduction::severalPortsOneFailing()
{
    WorkDir dir;
    auto modules = startModules(3);
    QCOMPARE(int(modules.size()), 3);
    modules.at(1)->rejectCommand(QStringLiteral("WSSSID"), 3);
    // Echoed commands: a batch holds the command and its answer, two lines.
    modules.at(0)->setEcho(true);
    modules.at(2)->setEcho(true);
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    // The first port on the command line, the others from a pipe as the
    // shell's `<(...)` gives them, with blanks and comments.
    auto process = startTool(dir.path(), {"--port", modules.at(0)->portName(), "--ports-from", "/dev/stdin",
                                          "--profile", "defaultSTA", "--poll", "20", "--record", recordFile});
    process->write(QStringLiteral("# bench 3\n\n  %1\t# the failing one\n\t%2  \n   # end\n")
                       .arg(modules.at(1)->portName(), modules.at(2)->portName())
                       .toUtf8());
    process->closeWriteChannel();
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 1);

    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 4);
    for (int i = 0; i < 3; ++i) {
        const QString port = modules.at(i)->portName();
        QCOMPARE(recordOf(lines, port).value(Outcome), QLatin1String(i == 1 ? "rejected" : "passed"));
        // Transcript lines carry their port; the outcome line names it.
        QVERIFY2(finished.out.contains(QRegularExpression(QStringLiteral("^%1: \\[\\d\\d:\\d\\d:\\d\\d\\]SEND:AT\\+WMODE=STA$")
                                                               .arg(QRegularExpression::escape(port)),
                                                           QRegularExpression::MultilineOption)),
                 qPrintable(finished.out));
        QVERIFY(finished.err.contains(port + (i == 1 ? QStringLiteral(": 设置失败") : QStringLiteral(": 配置完成"))));
    }
    QVERIFY(modules.at(0)->commands().contains(QStringLiteral("AT+WSKEY")));
    QVERIFY(!modules.at(1)->commands().contains(QStringLiteral("AT+Z")));
    // Every line of standard output starts with its port, the answer after an
    // echo too, and none is blank.
    const QString echoPort = modules.at(0)->portName();
    QVERIFY2(finished.out.contains(QRegularExpression(QStringLiteral("^%1: \\+ok$").arg(QRegularExpression::escape(echoPort)),
                                                      QRegularExpression::MultilineOption)),
             qPrintable(finished.out));
    const QStringList outLines = finished.out.split(QLatin1Char('\n'));
    QVERIFY(outLines.size() > 30);
    for (int i = 0; i + 1 < outLines.size(); ++i) { // the last one follows the final line end
        const QString &line = outLines.at(i);
        const bool ofAPort = std::any_of(modules.cbegin(), modules.cend(), [&line](const auto &module) {
            return line.startsWith(module->portName() + QStringLiteral(": "))
                   && line.size() > module->portName().size() + 2;
        });
        QVERIFY2(ofAPort, qPrintable(QStringLiteral("line %1: \"%2\"").arg(i + 1).arg(line)));
    }
    QVERIFY(outLines.last().isEmpty());
}

// The module's fixed waits go by side by side: sixteen ports take little
// longer than one.
void TestProduction::sixteenPortsTakeAboutAsLongAsOne()
{
    WorkDir dir;
    auto one = startModules(1);
    QCOMPARE(int(one.size()), 1);
    QElapsedTimer clock;
    clock.start();
    auto single = startTool(dir.path(), modulePorts(one) + QStringList{"--profile", "defaultAP", "--poll", "20"});
    QCOMPARE(waitFor(*single).exitCode, 0);
    const qint64 oneMs = clock.elapsed();

    auto sixteen = startModules(16);
    QCOMPARE(int(sixteen.size()), 16);
    clock.restart();
    auto many = startTool(dir.path(), modulePorts(sixteen) + QStringList{"--profile", "defaultAP", "--poll", "20"});
    const Finished finished = waitFor(*many);
    const qint64 sixteenMs = clock.elapsed();
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(finished.err.count(QStringLiteral("配置完成，确认通过")), 16);
    const qint64 fixedWaitsMs = 3000 + 1500 + 1500; // restart, and command mode settling twice
    QVERIFY2(sixteenMs >= fixedWaitsMs, qPrintable(QString::number(sixteenMs)));
    QVERIFY2(sixteenMs <= oneMs * 12 / 10, qPrintable(QStringLiteral("one %1 ms, sixteen %2 ms").arg(oneMs).arg(sixteenMs)));
}

// --set gives this unit its own value, checked as every value is; the record
// says what was set, never a key.
void TestProduction::setValues_data()
{
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("query");     // a module value after the run
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("recordSet"); // the record's set column
    QTest::newRow("network name") << QStringList{"WifiName=Plant-0017"} << 0 << "WSSSID" << "Plant-0017"
                                  << "WifiName=Plant-0017";
    QTest::newRow("key and port") << QStringList{"WifiPassword=unit0017key", "NetPort=9001"} << 0 << "WSKEY"
                                  << "WPA2PSK,AES,unit0017key" << "WifiPassword=********; NetPort=9001";
    QTest::newRow("refused value") << QStringList{"NetPort=99999"} << 5 << QString() << QString()
                                   << "NetPort=99999";
}

void TestProduction::setValues()
{
    QFETCH(QStringList, sets);
    QFETCH(int, exitCode);
    QFETCH(QString, query);
    QFETCH(QString, value);
    QFETCH(QString, recordSet);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    QStringList arguments{"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20", "--record",
                          recordFile};
    for (const QString &set : sets)
        arguments << QStringLiteral("--set") << set;
    auto process = startTool(dir.path(), arguments);
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, exitCode);
    if (!query.isEmpty())
        QCOMPARE(module.value(query), value);
    if (exitCode == 5)
        QVERIFY(module.received().isEmpty());
    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(recordFields(lines.last()).value(Set), recordSet);
    QVERIFY(!lines.last().contains(QLatin1String("unit0017key")));
    QVERIFY(!(finished.out + finished.err).contains(QLatin1String("unit0017key")));
}

// The read-back queries alone, in command mode: no set command, no restart.
void TestProduction::checkOnly_data()
{
    QTest::addColumn<QString>("differing"); // a query answered otherwise, NAME=values
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("matches") << QString() << 0 << "passed";
    QTest::newRow("differs") << "WSSSID=Plant-0001" << 2 << "check-failed";
}

void TestProduction::checkOnly()
{
    QFETCH(QString, differing);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    answerAsConfigured(module);
    if (!differing.isEmpty())
        module.overrideQuery(differing.section(QLatin1Char('='), 0, 0), differing.section(QLatin1Char('='), 1));
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    auto process = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--check-only", "--record", recordFile});
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, exitCode);
    QCOMPARE(recordFields(recordLines(recordFile).value(1)).value(Outcome), outcome);
    QVERIFY(module.received().startsWith("+++a")); // command mode first
    QVERIFY(module.commands().contains(QStringLiteral("AT+WSSSID")));
    for (const QString &command : module.commands())
        QVERIFY2(!command.contains(QLatin1Char('=')) && command != QLatin1String("AT+Z"), qPrintable(command));
}

// Standard output holds one JSON object per port and nothing else.
void TestProduction::json()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.overrideQuery(QStringLiteral("WSSSID"), QStringLiteral("other"));
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    auto process = startTool(dir.path(), {"--port", module.portName(), "--port", "/dev/no-such-port", "--profile",
                                          "defaultSTA", "--poll", "20", "--json", "--set", "WifiName=Plant-0017",
                                          "--record", recordFile});
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 4);
    const QStringList lines = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QList<QJsonObject> objects;
    for (const QString &line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
        objects << document.object();
    }
    QCOMPARE(objects.at(0).value(QLatin1String("port")).toString(), module.portName());
    QCOMPARE(objects.at(0).value(QLatin1String("outcome")).toString(), QStringLiteral("check-failed"));
    QCOMPARE(objects.at(0).value(QLatin1String("network")).toString(), QStringLiteral("Plant-0017"));
    QCOMPARE(objects.at(0).value(QLatin1String("device")).toString(), QStringLiteral("环境参数测试仪"));
    QCOMPARE(objects.at(0).value(QLatin1String("profile")).toString(), QStringLiteral("defaultSTA"));
    QCOMPARE(objects.at(0).value(QLatin1String("role")).toString(), QStringLiteral("STA"));
    QVERIFY(objects.at(0).value(QLatin1String("detail")).toString().contains(QStringLiteral("模块为 other")));
    QCOMPARE(objects.at(1).value(QLatin1String("outcome")).toString(), QStringLiteral("port-not-open"));
    // Each port's own time, as its record line tells it: the check failed
    // after the restart's 3 s; the missing port ended at once.
    const double seconds = objects.at(0).value(QLatin1String("seconds")).toDouble(-1);
    const double notOpenSeconds = objects.at(1).value(QLatin1String("seconds")).toDouble(-1);
    QVERIFY2(seconds >= 3 && seconds < 60, qPrintable(lines.at(0)));
    QVERIFY2(notOpenSeconds >= 0 && notOpenSeconds < seconds - 2, qPrintable(lines.at(1)));
    const QStringList records = recordLines(recordFile);
    QCOMPARE(records.size(), 3);
    QCOMPARE(recordOf(records, module.portName()).value(Seconds).toDouble(), seconds);
    QCOMPARE(recordOf(records, QStringLiteral("/dev/no-such-port")).value(Seconds).toDouble(), notOpenSeconds);
    // The transcript went to standard error.
    QVERIFY(finished.err.contains(QStringLiteral("SEND:AT+WSSSID=Plant-0017")));
}

// A signal mid-run: nothing more goes to the module, the port and its lock
// are let go, the record says where the run was, the status says which
// signal. Signals after the first, as from a technician pressing Ctrl+C
// again and a supervisor's SIGTERM, keep coming until the program has ended:
// they neither change its status nor kill it while it finishes.
void TestProduction::interruptedBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QList<int>>("later");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("SIGINT") << int(SIGINT) << QList<int>() << 130;
    QTest::newRow("SIGTERM") << int(SIGTERM) << QList<int>() << 143;
    QTest::newRow("SIGHUP") << int(SIGHUP) << QList<int>() << 129;
    QTest::newRow("SIGINT, SIGINT, SIGTERM") << int(SIGINT) << QList<int>{SIGINT, SIGTERM} << 130;
    // (Signals still pending together come lowest number first: the later
    // ones here have higher numbers than the first, as they would have come
    // after it.)
    QTest::newRow("SIGHUP, SIGTERM, SIGINT") << int(SIGHUP) << QList<int>{SIGTERM, SIGINT} << 129;
}

void TestProduction::interruptedBySignal()
{
    QFETCH(int, signalNumber);
    QFETCH(QList<int>, later);
    QFETCH(int, exitCode);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.silenceCommand(QStringLiteral("WANN")); // the run waits there
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    auto process = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--record", recordFile});
    QVERIFY(waitUntil([&module] { return module.commands().contains(QStringLiteral("AT+WANN=DHCP")); }));
    const QStringList lockWhileOpen = lockFilesOf(module.portName());
    QVERIFY(!lockWhileOpen.isEmpty());
    const pid_t pid = pid_t(process->processId());
    QCOMPARE(::kill(pid, signalNumber), 0);
    QElapsedTimer clock;
    clock.start();
    // The child is not reaped before its state says so: the pid stays its own.
    while (!later.isEmpty() && process->state() != QProcess::NotRunning && clock.elapsed() < 20000) {
        for (const int next : later)
            ::kill(pid, next);
        QTest::qWait(2);
    }
    const Finished finished = waitFor(*process, 20000);
    QCOMPARE(finished.exitCode, exitCode);
    const int commandsAtEnd = module.commands().size();
    QTest::qWait(300);
    QCOMPARE(module.commands().size(), commandsAtEnd);
    QVERIFY(module.commands().last() == QLatin1String("AT+WANN=DHCP"));
    for (const QString &lock : lockWhileOpen)
        QVERIFY2(!QFile::exists(lock), qPrintable(lock));

    const QStringList fields = recordFields(recordLines(recordFile).value(1));
    QCOMPARE(fields.value(Outcome), QStringLiteral("interrupted"));
    QVERIFY2(fields.value(Detail).contains(QLatin1String("AT+WANN")), qPrintable(fields.join(QLatin1Char('|'))));
}

// What the program is started with, besides the module: a reader that went
// away (`| head -1`), standard streams closed by the shell (the files the
// program opens then get their numbers), a record file that stops growing.
// The outcome decides the status and the record line is written; a record
// line that cannot be written is a status of its own, 74, for the line must
// not take the module as done.
void TestProduction::closedStandardOutput_data()
{
    QTest::addColumn<QString>("shell");   // run by sh before exec'ing the program; empty: started directly
    QTest::addColumn<bool>("readerGone"); // standard output's reader closed once started
    QTest::addColumn<QStringList>("more"); // further options
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("recorded");   // the record holds the run's line
    QTest::newRow("reader gone") << QString() << true << QStringList() << 0 << true;
    // With --json every transcript line goes to standard error, from the
    // first: into whatever holds number 2 when it was not reopened.
    QTest::newRow("all three closed") << "exec \"$0\" \"$@\" <&- >&- 2>&-" << false << QStringList{"--json"} << 0
                                      << true;
    QTest::newRow("output closed") << "exec \"$0\" \"$@\" >&-" << false << QStringList() << 0 << true;
    QTest::newRow("error closed") << "exec \"$0\" \"$@\" 2>&-" << false << QStringList{"--json"} << 0 << true;
    // Writes past the file size limit fail with EFBIG once SIGXFSZ is
    // ignored; the record file is already past it, so only the run's line
    // fails, not the opening.
    QTest::newRow("record cannot grow") << "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"" << false << QStringList()
                                        << 74 << false;
}

void TestProduction::closedStandardOutput()
{
    QFETCH(QString, shell);
    QFETCH(bool, readerGone);
    QFETCH(QStringList, more);
    QFETCH(int, exitCode);
    QFETCH(bool, recorded);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    QByteArray filled = recordHeader().toUtf8() + "\r\n";
    for (int i = 0; i < 100; ++i) // 8 kB, past `ulimit -f 1` in any shell's units
        filled += "2026-01-01T08:00:00Z,/dev/ttyUSB0,环境参数测试仪,defaultSTA,STA,lotn,passed,7.3,,\r\n";
    {
        QFile file(recordFile);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(filled) == filled.size());
    }
    const QStringList arguments = QStringList{"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                              "--record", recordFile}
                                  + more;
    auto process = shell.isEmpty() ? startTool(dir.path(), arguments) : startThroughShell(dir.path(), shell, arguments);
    QVERIFY(process->waitForStarted());
    if (readerGone)
        process->closeReadChannel(QProcess::StandardOutput);
    const Finished finished = waitFor(*process);
    QVERIFY2(finished.exitCode == exitCode, qPrintable(QString::number(finished.exitCode) + finished.out + finished.err));
    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), recorded ? 102 : 101);
    if (recorded) {
        QCOMPARE(recordFields(lines.last()).value(Port), module.portName());
        QCOMPARE(recordFields(lines.last()).value(Outcome), QStringLiteral("passed"));
    }
    // Standard output and error, where open, still get their lines.
    if (!readerGone && !shell.contains(QLatin1String(" >&-")))
        QVERIFY2(finished.out.contains(QLatin1String(more.contains(QLatin1String("--json")) ? "\"outcome\":\"passed\""
                                                                                           : "SEND:AT+WSKEY=")),
                 qPrintable(finished.out));
    if (!shell.contains(QLatin1String("2>&-")))
        QVERIFY2(finished.err.contains(QStringLiteral("配置完成，确认通过")), qPrintable(finished.err));
    if (!recorded)
        QVERIFY2(finished.err.contains(QStringLiteral("Cannot write the record file ") + recordFile),
                 qPrintable(finished.err));
}

QTEST_MAIN(TestProduction)
#include "tst_production.moc"
