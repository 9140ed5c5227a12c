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
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    void unitsFile();
    void valuesCheckedBeforeAnyPort_data();
    void valuesCheckedBeforeAnyPort();
    void recordLockedByAnotherProgram_data();
    void recordLockedByAnotherProgram();
    void slowReaderHoldsNoPort();
    void descriptors_data();
    void descriptors();
    void deviceHeldThroughAnotherName();
    void cutRunTellsWhatTheModuleGot_data();
    void cutRunTellsWhatTheModuleGot();
    void signalStatusAboveAFailedRecord();
    void tunedWaits();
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
    module.overrideQuery(QStringLiteral("WMODE"), QStringLiteral("STA"));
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

void writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
}

// Standard error as it comes, until `done` holds for it; false at the deadline.
template <typename Condition>
bool waitForError(QProcess &process, QString *err, Condition done, int timeoutMs = 30000)
{
    return waitUntil(
        [&] {
            *err += QString::fromUtf8(process.readAllStandardError());
            return done(*err);
        },
        timeoutMs);
}

// The waits of the tests that time ports: the simulated module restarts in
// 3 s, so the restart wait stays above it.
const QStringList quickWaits{"--poll", "20", "--settle", "300", "--restart-wait", "3200"};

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
    // A summary after several ports.
    QVERIFY2(finished.err.endsWith(QStringLiteral("wificonfig: 3 ports, 2 passed, 1 failed (1 rejected)\n")),
             qPrintable(finished.err));
    // Every line of standard output starts with its port, the answer after an
    // echo too, and none is blank.
    const QString echoPort = modules.at(0)->portName();
    QVERIFY2(finished.out.contains(QRegularExpression(QStringLiteral("^%1: \\[\\d\\d:\\d\\d:\\d\\d\\]RECV:\\+ok$").arg(QRegularExpression::escape(echoPort)),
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
    // A station's addressing chosen on the command line, checked as the window checks it.
    QTest::newRow("static station") << QStringList{"Addressing=STATIC", "IpAddress=192.168.1.77", "Mask=255.255.255.0",
                                                   "GateWay=192.168.1.1"}
                                    << 0 << "WANN" << "STATIC,192.168.1.77,255.255.255.0,192.168.1.1"
                                    << "Addressing=STATIC; IpAddress=192.168.1.77; Mask=255.255.255.0; GateWay=192.168.1.1";
    QTest::newRow("static station, refused address")
        << QStringList{"Addressing=STATIC", "IpAddress=192.168.1.300", "Mask=255.255.255.0", "GateWay=192.168.1.1"} << 5
        << QString() << QString() << "Addressing=STATIC; IpAddress=192.168.1.300; Mask=255.255.255.0; GateWay=192.168.1.1";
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
    // The process list does not show the key while the run goes on.
    if (exitCode == 0) {
        QVERIFY(waitUntil([&module] { return module.commands().contains(QStringLiteral("AT+WMODE=STA")); }));
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(process->processId()));
        QVERIFY(commandLine.open(QIODevice::ReadOnly));
        const QByteArray shown = commandLine.readAll();
        QVERIFY2(!shown.contains("WifiPassword") || shown.contains("WifiPassword=***********"), shown.constData());
        QVERIFY(!shown.contains("unit0017key"));
    }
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
    // Nothing was set: a line's software tells it from a configured unit.
    QTest::newRow("matches") << QString() << 0 << "verified";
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
    // The transcript went to standard error, each outcome once.
    QVERIFY(finished.err.contains(QStringLiteral("SEND:AT+WSSSID=Plant-0017")));
    QCOMPARE(finished.err.count(QStringLiteral("配置确认失败")), 1);
    QCOMPARE(finished.err.count(QStringLiteral("无法打开串口")), 1);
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
    // The JSON objects are the line's result: not written is 74, told.
    QTest::newRow("json to a full device") << "exec \"$0\" \"$@\" >/dev/full" << false << QStringList{"--json"} << 74
                                           << true;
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
    if (!readerGone && !shell.contains(QLatin1String(" >&-")) && !shell.contains(QLatin1String("/dev/full")))
        QVERIFY2(finished.out.contains(QLatin1String(more.contains(QLatin1String("--json")) ? "\"outcome\":\"passed\""
                                                                                           : "SEND:AT+WSKEY=")),
                 qPrintable(finished.out));
    if (!shell.contains(QLatin1String("2>&-")))
        QVERIFY2(finished.err.contains(QStringLiteral("配置完成，确认通过")), qPrintable(finished.err));
    if (!recorded)
        QVERIFY2(finished.err.contains(QStringLiteral("Cannot write the record file ") + recordFile),
                 qPrintable(finished.err));
    if (shell.contains(QLatin1String("/dev/full")))
        QVERIFY2(finished.err.contains(QStringLiteral("Cannot write the JSON objects to standard output: No space left")),
                 qPrintable(finished.err));
}

// A units file gives each port its unit's identity and values: its own
// network, key and addressing. The record and the JSON carry the unit, the
// station, the operator and the version; keys appear nowhere.
void TestProduction::unitsFile()
{
    WorkDir dir;
    auto modules = startModules(3);
    QCOMPARE(int(modules.size()), 3);
    // Read from standard input ("-").
    const QByteArray units = (QStringLiteral("\uFEFFunit,port,WifiName,WifiPassword,Addressing,IpAddress,Mask,GateWay\r\n"
                                        "SN-0001,%1,Plant-0001,unit0001key,,,,\r\n"
                                        "\r\n"
                                        "SN-0002,%2,Plant-0002,,STATIC,192.168.1.77,255.255.255.0,192.168.1.1\r\n"
                                        "\"SN,0003\",%3,,,,,,\r\n")
                             .arg(modules.at(0)->portName(), modules.at(1)->portName(), modules.at(2)->portName())
                             .toUtf8());
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    auto process = startTool(dir.path(), QStringList{"--units", "-", "--profile", "defaultSTA", "--record",
                                                     recordFile, "--station", "line-3", "--operator", "张三", "--json"}
                                             + quickWaits);
    process->write(units);
    process->closeWriteChannel();
    const Finished finished = waitFor(*process);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QCOMPARE(modules.at(0)->value(QStringLiteral("WSSSID")), QStringLiteral("Plant-0001"));
    QCOMPARE(modules.at(0)->value(QStringLiteral("WSKEY")), QStringLiteral("WPA2PSK,AES,unit0001key"));
    QCOMPARE(modules.at(1)->value(QStringLiteral("WANN")), QStringLiteral("STATIC,192.168.1.77,255.255.255.0,192.168.1.1"));
    QCOMPARE(modules.at(1)->value(QStringLiteral("WSKEY")), QStringLiteral("WPA2PSK,AES,pqvh2946"));
    QCOMPARE(modules.at(2)->value(QStringLiteral("WSSSID")), QStringLiteral("lotn"));
    QVERIFY(!(finished.out + finished.err).contains(QLatin1String("unit0001key")));

    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 4);
    QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("unit0001key")));
    const QStringList first = recordOf(lines, modules.at(0)->portName());
    QCOMPARE(first.value(Unit), QStringLiteral("SN-0001"));
    QCOMPARE(first.value(Station), QStringLiteral("line-3"));
    QCOMPARE(first.value(Operator), QStringLiteral("张三"));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(first.value(Version)).hasMatch(),
             qPrintable(lines.join(QLatin1Char('\n'))));
    QCOMPARE(first.value(Set), QStringLiteral("WifiName=Plant-0001; WifiPassword=********"));
    QCOMPARE(recordOf(lines, modules.at(1)->portName()).value(Set),
             QStringLiteral("WifiName=Plant-0002; Addressing=STATIC; IpAddress=192.168.1.77; Mask=255.255.255.0; GateWay=192.168.1.1"));
    QCOMPARE(recordOf(lines, modules.at(2)->portName()).value(Unit), QStringLiteral("SN,0003"));

    // The JSON objects hold every field of the record, by its column's name.
    const QStringList objects = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(objects.size(), 3);
    const QStringList columns = recordHeader().split(QLatin1Char(','));
    for (int i = 0; i < 3; ++i) {
        const QJsonObject object = QJsonDocument::fromJson(objects.at(i).toUtf8()).object();
        const QStringList fields = recordOf(lines, modules.at(i)->portName());
        QCOMPARE(object.value(QLatin1String("port")).toString(), modules.at(i)->portName());
        for (int column = 0; column < columns.size(); ++column) {
            const QJsonValue value = object.value(columns.at(column));
            const QString text = column == Seconds ? QString::number(value.toDouble(), 'f', 1) : value.toString();
            QVERIFY2(!value.isUndefined() && text == fields.at(column),
                     qPrintable(columns.at(column) + QStringLiteral(": ") + objects.at(i)));
        }
    }
}

// Every value is checked before any port is touched: a bad --set or a bad
// units row is status 5 with nothing sent to any module, whatever else is
// wrong with a port; each refused unit is told and recorded.
void TestProduction::valuesCheckedBeforeAnyPort_data()
{
    QTest::addColumn<QString>("units");   // a units file (%1..%3 the modules' ports); empty: --port and --set
    QTest::addColumn<QStringList>("refusedPorts"); // indexes of the refused modules; 3: the missing port
    QTest::newRow("--set, a port missing") << QString() << QStringList{"0", "1", "2", "3"};
    QTest::newRow("one units row") << QStringLiteral("port,Addressing,IpAddress,Mask,GateWay\n%1,,,,\n"
                                                     "%2,STATIC,192.168.1.300,255.255.255.0,192.168.1.1\n%3,,,,\n")
                                   << QStringList{"1"};
}

void TestProduction::valuesCheckedBeforeAnyPort()
{
    QFETCH(QString, units);
    QFETCH(QStringList, refusedPorts);
    WorkDir dir;
    auto modules = startModules(3);
    QCOMPARE(int(modules.size()), 3);
    QStringList ports;
    for (const auto &module : modules)
        ports << module->portName();
    ports << QStringLiteral("/dev/no-such-port");
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    QStringList arguments{"--profile", "defaultSTA", "--poll", "20", "--record", recordFile};
    if (units.isEmpty()) {
        for (const QString &port : ports)
            arguments << QStringLiteral("--port") << port;
        arguments << QStringLiteral("--set") << QStringLiteral("NetPort=99999");
    } else {
        writeFile(dir.path() + QStringLiteral("/units.csv"), units.arg(ports.at(0), ports.at(1), ports.at(2)).toUtf8());
        arguments << QStringLiteral("--units") << dir.path() + QStringLiteral("/units.csv");
    }
    auto process = startTool(dir.path(), arguments);
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 5);
    QTest::qWait(200);
    for (const auto &module : modules)
        QVERIFY(module->received().isEmpty());
    QVERIFY2(!finished.err.contains(QStringLiteral("无法打开串口")), qPrintable(finished.err));
    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 1 + refusedPorts.size());
    for (const QString &index : refusedPorts) {
        const QString port = ports.at(index.toInt());
        QVERIFY2(finished.err.contains(port + QStringLiteral(": 参数错误：")), qPrintable(finished.err));
        QCOMPARE(recordOf(lines, port).value(Outcome), QStringLiteral("bad-value"));
    }
}

// Another program holds the record's lock while the ports run: no port
// waits for it. Every run ends in its own time; the lines are written when
// the lock comes free, before the program exits; a signal meanwhile is
// honoured within a second, the missing lines told.
void TestProduction::recordLockedByAnotherProgram_data()
{
    QTest::addColumn<int>("signalNumber"); // sent once every run has ended; 0: the lock is let go instead
    QTest::addColumn<int>("exitCode");
    QTest::newRow("lock let go") << 0 << 0;
    QTest::newRow("SIGINT while waiting") << int(SIGINT) << 130;
}

void TestProduction::recordLockedByAnotherProgram()
{
    QFETCH(int, signalNumber);
    QFETCH(int, exitCode);
    WorkDir dir;
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    writeFile(recordFile, recordHeader().toUtf8() + "\r\n");
    // One port alone, the record free: its own seconds.
    auto one = startModules(1);
    QCOMPARE(int(one.size()), 1);
    auto reference = startTool(dir.path(), modulePorts(one) + QStringList{"--profile", "defaultSTA", "--record", recordFile} + quickWaits);
    QCOMPARE(waitFor(*reference).exitCode, 0);
    const double aloneSeconds = recordFields(recordLines(recordFile).last()).value(Seconds).toDouble();
    QVERIFY(aloneSeconds > 3);

    QFile holder(recordFile);
    QVERIFY(holder.open(QIODevice::ReadOnly));
    QCOMPARE(::flock(holder.handle(), LOCK_EX), 0);
    auto modules = startModules(4);
    QCOMPARE(int(modules.size()), 4);
    auto process = startTool(dir.path(), modulePorts(modules) + QStringList{"--profile", "defaultSTA", "--record", recordFile} + quickWaits);
    QString err;
    QVERIFY2(waitForError(*process, &err, [](const QString &text) { return text.count(QStringLiteral("配置完成，确认通过")) == 4; }),
             qPrintable(err));
    QCOMPARE(process->state(), QProcess::Running); // the lines are not written yet
    QCOMPARE(recordLines(recordFile).size(), 2);
    QElapsedTimer clock;
    clock.start();
    if (signalNumber)
        ::kill(pid_t(process->processId()), signalNumber);
    else
        ::flock(holder.handle(), LOCK_UN);
    Finished finished = waitFor(*process);
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    finished.err.prepend(err);
    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.err));
    const QStringList lines = recordLines(recordFile);
    if (signalNumber) {
        QCOMPARE(lines.size(), 2);
        for (const auto &module : modules)
            QVERIFY2(finished.err.contains(QStringLiteral("(the line of %1 is missing)").arg(module->portName())),
                     qPrintable(finished.err));
        return;
    }
    QCOMPARE(lines.size(), 6);
    for (const auto &module : modules) {
        const double seconds = recordOf(lines, module->portName()).value(Seconds).toDouble();
        QVERIFY2(seconds <= aloneSeconds * 1.2 + 0.5,
                 qPrintable(QStringLiteral("alone %1 s, with the lock held %2 s").arg(aloneSeconds).arg(seconds)));
    }
}

// Standard output into a pipe nobody reads (a reader that pauses): the
// transcript waits, the ports do not. Every run ends and is recorded while
// the pipe is full; the program exits once the reader takes the rest.
void TestProduction::slowReaderHoldsNoPort()
{
    WorkDir dir;
    int pipeEnds[2];
    QCOMPARE(::pipe2(pipeEnds, O_CLOEXEC), 0);
    QVERIFY(::fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096) >= 4096);
    auto modules = startModules(4);
    QCOMPARE(int(modules.size()), 4);
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    const QString shell = QStringLiteral("exec \"$0\" \"$@\" >/proc/%1/fd/%2").arg(::getpid()).arg(pipeEnds[1]);
    auto process = startThroughShell(dir.path(), shell,
                                     modulePorts(modules) + QStringList{"--profile", "defaultSTA", "--record", recordFile} + quickWaits);
    QVERIFY(process->waitForStarted());
    QVERIFY2(waitUntil([&] { return recordLines(recordFile).size() == 5; }), qPrintable(recordLines(recordFile).join('\n')));
    for (const auto &module : modules)
        QCOMPARE(recordOf(recordLines(recordFile), module->portName()).value(Outcome), QStringLiteral("passed"));
    QCOMPARE(process->state(), QProcess::Running); // the transcript still to go
    // The reader comes back. (The test keeps the pipe's other end, which the
    // shell opened through /proc: it reads until the program has ended.)
    QVERIFY(::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK) == 0);
    QByteArray out;
    const auto readPipe = [&] {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, int(got));
        return process->state() == QProcess::NotRunning;
    };
    QVERIFY(waitUntil(readPipe));
    readPipe();
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    QCOMPARE(waitFor(*process).exitCode, 0);
    QVERIFY(out.size() > 4096);
    QCOMPARE(out.count("SEND:AT+WSKEY="), 4);
}

// Descriptors: the soft limit is raised to the hard one; beyond the hard
// one, a port that cannot be opened says so, not that another program
// holds it.
void TestProduction::descriptors_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("soft limit low") << "ulimit -Sn 24" << 0;
    QTest::newRow("hard limit low") << "ulimit -n 24" << 4;
}

void TestProduction::descriptors()
{
    QFETCH(QString, limit);
    QFETCH(int, exitCode);
#ifdef WIFITOOL_SANITIZED
    // The sanitizers' own run-time needs descriptors too: out of them, its
    // checks report errors of their own making.
    if (exitCode != 0)
        QSKIP("descriptors run out: the sanitizers cannot check without them");
#endif
    WorkDir dir;
    auto modules = startModules(16);
    QCOMPARE(int(modules.size()), 16);
    auto process = startThroughShell(dir.path(), limit + QStringLiteral("; exec \"$0\" \"$@\""),
                                     modulePorts(modules) + QStringList{"--profile", "defaultAP"} + quickWaits);
    const Finished finished = waitFor(*process);
    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.err));
    if (exitCode == 0)
        return;
    QVERIFY2(finished.err.contains(QStringLiteral("文件描述符已用尽")), qPrintable(finished.err));
    QVERIFY2(!finished.err.contains(QStringLiteral("另一个程序正占用")), qPrintable(finished.err));
    QVERIFY2(finished.err.contains(QStringLiteral("配置完成，确认通过")), qPrintable(finished.err)); // those that opened
}

// Two processes, one device: the second reaches it through a symlink, which
// Qt's lock file (by name) does not see. The second fails as busy at once
// and the module hears nothing from it.
void TestProduction::deviceHeldThroughAnotherName()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.silenceCommand(QStringLiteral("WANN")); // the first run holds the port there
    auto first = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20"});
    QVERIFY(waitUntil([&module] { return module.commands().contains(QStringLiteral("AT+WANN=DHCP")); }));
    const QByteArray receivedBefore = module.received();
    const QString link = dir.path() + QStringLiteral("/ttyModule");
    QVERIFY(QFile::link(module.portName(), link));
    auto second = startTool(dir.path(), {"--port", link, "--profile", "defaultSTA", "--poll", "20"});
    const Finished finished = waitFor(*second, 10000);
    QCOMPARE(finished.exitCode, 4);
    QVERIFY2(finished.err.contains(link + QStringLiteral(": 无法打开串口 ") + link + QStringLiteral("：另一个程序正占用该串口")),
             qPrintable(finished.err));
    QTest::qWait(200);
    QCOMPARE(module.received(), receivedBefore);
    ::kill(pid_t(first->processId()), SIGTERM);
    QCOMPARE(waitFor(*first).exitCode, 143);
}

// A run cut short tells what the module got, in the technician's words.
void TestProduction::cutRunTellsWhatTheModuleGot_data()
{
    QTest::addColumn<QString>("until");    // the signal goes once the module received this command ("+++a": the handshake)
    QTest::addColumn<QStringList>("more"); // further options
    QTest::addColumn<QString>("detail");   // the record's detail
    QTest::newRow("before any command") << "+++a" << QStringList{"--settle", "5000"} << "已设置 0 项，未重启";
    QTest::newRow("between settings") << "AT+WANN=DHCP" << QStringList() << "已设置 4 项，未重启（等待 AT+WANN 的应答）";
    QTest::newRow("restarting") << "AT+Z" << QStringList() << "已发送 AT+Z，模块正在重启";
}

void TestProduction::cutRunTellsWhatTheModuleGot()
{
    QFETCH(QString, until);
    QFETCH(QStringList, more);
    QFETCH(QString, detail);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    if (until == QLatin1String("AT+WANN=DHCP"))
        module.silenceCommand(QStringLiteral("WANN")); // the run waits there
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    auto process = startTool(dir.path(), QStringList{"--port", module.portName(), "--profile", "defaultSTA", "--poll",
                                                     "20", "--record", recordFile}
                                             + more);
    QVERIFY(waitUntil([&] {
        return until.startsWith(QLatin1String("+++")) ? module.received().contains(until.toLatin1())
                                                      : module.commands().contains(until);
    }));
    QTest::qWait(300);
    ::kill(pid_t(process->processId()), SIGINT);
    const Finished finished = waitFor(*process, 20000);
    QCOMPARE(finished.exitCode, 130);
    QVERIFY2(finished.err.contains(module.portName() + QStringLiteral(": 已中断：") + detail), qPrintable(finished.err));
    QCOMPARE(recordFields(recordLines(recordFile).value(1)).value(Detail), detail);
}

// A signal's status stays above a record line that could not be written.
void TestProduction::signalStatusAboveAFailedRecord()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.silenceCommand(QStringLiteral("WANN"));
    const QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    QByteArray filled = recordHeader().toUtf8() + "\r\n";
    for (int i = 0; i < 100; ++i) // past `ulimit -f 1`
        filled += "2026-01-01T08:00:00Z,/dev/ttyUSB0,环境参数测试仪,defaultSTA,STA,lotn,passed,7.3,,\r\n";
    writeFile(recordFile, filled);
    auto process = startThroughShell(dir.path(), QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""),
                                     {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20", "--record", recordFile});
    QVERIFY(waitUntil([&module] { return module.commands().contains(QStringLiteral("AT+WANN=DHCP")); }));
    ::kill(pid_t(process->processId()), SIGTERM);
    const Finished finished = waitFor(*process, 20000);
    QCOMPARE(finished.exitCode, 143);
    QVERIFY2(finished.err.contains(QStringLiteral("(the line of %1 is missing)").arg(module.portName())),
             qPrintable(finished.err));
    QCOMPARE(recordLines(recordFile).size(), 101);
}

// A module that restarts in 1 s: --restart-wait and --settle shorten the
// fixed waits; the restart wait is never shorter than asked, and the
// read-back still guards the result.
void TestProduction::tunedWaits()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.setRestartTime(1000);
    QElapsedTimer clock;
    clock.start();
    qint64 restartSentMs = -1;
    qint64 handshakeAfterRestartMs = -1;
    connect(&module, &SimulatedModule::commandReceived, this, [&](const QString &command) {
        if (command == QLatin1String("AT+Z"))
            restartSentMs = clock.elapsed();
    });
    connect(&module, &SimulatedModule::bytesReceived, this, [&](const QByteArray &bytes) {
        if (restartSentMs >= 0 && handshakeAfterRestartMs < 0 && bytes.contains("+++"))
            handshakeAfterRestartMs = clock.elapsed();
    });
    auto process = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--restart-wait", "1200", "--settle", "100"});
    const Finished finished = waitFor(*process);
    const qint64 tookMs = clock.elapsed();
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QVERIFY(restartSentMs >= 0 && handshakeAfterRestartMs >= 0);
    const qint64 restartWaitMs = handshakeAfterRestartMs - restartSentMs;
    QVERIFY2(restartWaitMs >= 1200 && restartWaitMs < 3000, qPrintable(QString::number(restartWaitMs)));
    QVERIFY2(tookMs < 7000, qPrintable(QString::number(tookMs))); // the default waits alone are 7 s
    // Too short a wait for the module is caught, not passed.
    SimulatedModule slow;
    QVERIFY(slow.start());
    slow.setRestartTime(2500);
    auto hurried = startTool(dir.path(), {"--port", slow.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--restart-wait", "200", "--settle", "100", "--timeout", "1"});
    QVERIFY(waitFor(*hurried).exitCode != 0);
}

QTEST_MAIN(TestProduction)
#include "tst_production.moc"
