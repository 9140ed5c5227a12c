// The production command line, run as a program against simulated modules
// on pseudo-terminals: exit status, standard error, the record file.

#include "testsupport.h"

#include <QtTest>

#include <unistd.h>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void badCommandLine_data();
    void badCommandLine();
    void twoRunsShareOneRecordFile();
    void windowStartsWithoutOptions();
    void portWithoutPermission();
};

namespace {

struct Finished
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs wificonfig in `dir` with `arguments` while the event loop serves the
// simulated modules of this process.
std::unique_ptr<QProcess> startTool(const QString &dir, const QStringList &arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(dir);
    process->start(QStringLiteral(WIFICONFIG_PATH), arguments);
    return process;
}

Finished waitFor(QProcess &process, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    Finished finished;
    finished.exitCode = process.state() == QProcess::NotRunning ? process.exitCode() : -1;
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

QStringList recordLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

const QString header = QStringLiteral("time,port,device,profile,role,network,outcome,seconds");

} // namespace

void TestCommandLine::run_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("arguments"); // besides --port and --record
    QTest::addColumn<QString>("misbehaviour");  // reject NAME / answer NAME=values / silent NAME
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");  // the start of standard error's last line
    QTest::addColumn<QString>("record"); // the record line after its time and port
    const QByteArray none;
    const QByteArray custom("[customSTA]\nWifiName=中文 Lab\nWifiPassword=密钥12345\n"
                            "[customAP]\nWifiName=\"Lab, 2nd floor\"\nWifiPassword=short\n");

    QTest::newRow("passes-ap") << none << QStringList{"--profile", "defaultAP", "--device", "2"} << QString() << 0
                               << "配置完成，确认通过" << "USR-W610,defaultAP,AP,LPAK-3530,passed";
    QTest::newRow("passes-sta") << custom << QStringList{"--profile", "customSTA", "--device", "HKT-330"} << QString()
                                << 0 << "配置完成，确认通过"
                                << "HKT-330,customSTA,STA,中文 Lab,passed";
    QTest::newRow("rejected") << none << QStringList{"--profile", "defaultSTA"} << "reject WMODE" << 1
                              << "设置失败：命令 AT+WMODE=STA，模块应答 +ERR=-4"
                              << "环境参数测试仪,defaultSTA,STA,lotn,rejected";
    QTest::newRow("check-failed") << none << QStringList{"--profile", "defaultSTA", "--device", "2"}
                                  << "answer WSSSID=other" << 2
                                  << "配置确认失败：查询 AT+WSSSID，STA WIFI名称：设定为 lotn，模块为 other"
                                  << "USR-W610,defaultSTA,STA,lotn,check-failed";
    QTest::newRow("no-answer") << none << QStringList{"--profile", "defaultSTA", "--timeout", "1"} << "silent WANN"
                               << 3 << "模块无应答：AT+WANN=DHCP" << "环境参数测试仪,defaultSTA,STA,lotn,no-answer";
    QTest::newRow("port-not-open") << none << QStringList{"--profile", "defaultSTA", "--port", "/dev/no-such-port"}
                                   << QString() << 4 << "无法打开串口 /dev/no-such-port"
                                   << "环境参数测试仪,defaultSTA,STA,lotn,port-not-open";
    QTest::newRow("bad-value") << custom << QStringList{"--profile", "customAP", "--settings", "settings.ini"}
                               << QString() << 5 << "参数错误：AP WIFI名称不能含逗号"
                               << "环境参数测试仪,customAP,AP,\"Lab, 2nd floor\",bad-value";
}

void TestCommandLine::run()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, misbehaviour);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, record);

    WorkDir dir;
    if (!settings.isNull())
        dir.writeSettings(settings);
    SimulatedModule module;
    QVERIFY(module.start());
    const QString kind = misbehaviour.section(QLatin1Char(' '), 0, 0);
    const QString what = misbehaviour.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("reject"))
        module.rejectCommand(what, 3);
    else if (kind == QLatin1String("answer"))
        module.overrideQuery(what.section(QLatin1Char('='), 0, 0), what.section(QLatin1Char('='), 1));
    else if (kind == QLatin1String("silent"))
        module.silenceCommand(what);

    const QString recordFile = dir.path() + QStringLiteral("/record.csv");
    QStringList all{"--port", module.portName(), "--record", recordFile, "--poll", "20"};
    auto process = startTool(dir.path(), all + arguments); // a later --port wins
    const Finished finished = waitFor(*process);

    QCOMPARE(finished.exitCode, exitCode);
    const QStringList errorLines = finished.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(!errorLines.isEmpty() && errorLines.last().startsWith(error), qPrintable(finished.err));

    const QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), header);
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    const QString line = lines.last();
    QVERIFY2(time.match(line.section(QLatin1Char(','), 0, 0)).hasMatch(), qPrintable(line));
    const QString port = arguments.contains(QStringLiteral("--port")) ? QStringLiteral("/dev/no-such-port")
                                                                      : module.portName();
    QCOMPARE(line.section(QLatin1Char(','), 1, 1), port);
    QVERIFY2(line.contains(QLatin1Char(',') + record + QLatin1Char(',')), qPrintable(line));
    bool isNumber = false;
    const double seconds = line.section(QLatin1Char(','), -1).toDouble(&isNumber);
    QVERIFY(isNumber && seconds >= 0 && seconds < 60);
    QVERIFY(!line.contains(QLatin1String("pqvh2946")) && !line.contains(QStringLiteral("密钥")));
    if (exitCode == 0)
        QVERIFY(finished.out.contains(QStringLiteral("配置完成，确认通过")));
    if (exitCode == 5)
        QVERIFY(module.received().isEmpty());
}

void TestCommandLine::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no port") << QStringList{"--profile", "defaultAP"};
    QTest::newRow("no profile") << QStringList{"--port", "/dev/null"};
    QTest::newRow("unknown profile") << QStringList{"--port", "/dev/null", "--profile", "other"};
    QTest::newRow("unknown device") << QStringList{"--port", "/dev/null", "--profile", "defaultAP", "--device", "3"};
    QTest::newRow("baud not a number") << QStringList{"--port", "/dev/null", "--profile", "defaultAP", "--baud", "x"};
    QTest::newRow("timeout 0") << QStringList{"--port", "/dev/null", "--profile", "defaultAP", "--timeout", "0"};
    QTest::newRow("unknown option") << QStringList{"--port", "/dev/null", "--profile", "defaultAP", "--color"};
    QTest::newRow("missing settings")
        << QStringList{"--port", "/dev/null", "--profile", "defaultAP", "--settings", "/no/such.ini"};
}

void TestCommandLine::badCommandLine()
{
    QFETCH(QStringList, arguments);
    WorkDir dir;
    auto process = startTool(dir.path(), arguments);
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 64);
    QVERIFY(!finished.err.isEmpty());
}

// Two production lines append to one record file at the same moment.
void TestCommandLine::twoRunsShareOneRecordFile()
{
    WorkDir dir;
    SimulatedModule first, second;
    QVERIFY(first.start() && second.start());
    const QString recordFile = dir.path() + QStringLiteral("/shared.csv");
    auto one = startTool(dir.path(), {"--port", first.portName(), "--profile", "defaultAP", "--record", recordFile,
                                      "--poll", "20"});
    auto two = startTool(dir.path(), {"--port", second.portName(), "--profile", "defaultSTA", "--record",
                                      recordFile, "--poll", "20"});
    QCOMPARE(waitFor(*one).exitCode, 0);
    QCOMPARE(waitFor(*two).exitCode, 0);
    QStringList lines = recordLines(recordFile);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.takeFirst(), header);
    const QString records = lines.join(QLatin1Char('\n')); // in either order
    QVERIFY(records.contains(first.portName() + QStringLiteral(",环境参数测试仪,defaultAP,AP,LPAK-3530,passed,")));
    QVERIFY(records.contains(second.portName() + QStringLiteral(",环境参数测试仪,defaultSTA,STA,lotn,passed,")));
}

void TestCommandLine::windowStartsWithoutOptions()
{
    WorkDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WIFICONFIG_PATH), QStringList());
    QVERIFY(process.waitForStarted());
    QTest::qWait(1500);
    QCOMPARE(process.state(), QProcess::Running); // the window's event loop, waiting for a person
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
}

// A user outside the group that owns the port: the usual first problem on
// Linux. Run as "nobody" on a pseudo-terminal only its owner may open.
void TestCommandLine::portWithoutPermission()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("needs root and setpriv to run the tool as another user");
    QTemporaryDir programDir; // a copy that "nobody" may run, wherever the build is
    QVERIFY(programDir.isValid());
    QFile::setPermissions(programDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString program = programDir.filePath(QStringLiteral("wificonfig"));
    QVERIFY(QFile::copy(QStringLiteral(WIFICONFIG_PATH), program));
    SimulatedModule module;
    QVERIFY(module.start());
    QFile::setPermissions(module.portName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QProcess process;
    process.setWorkingDirectory(programDir.path());
    // The sanitizers' options name files that user may not read; leaks are
    // checked in the other runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    process.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program, "--port",
                            module.portName(), "--profile", "defaultSTA"});
    const Finished finished = waitFor(process);
    QCOMPARE(finished.exitCode, 4);
    // The reason and its remedy go with the outcome, on standard error.
    QVERIFY2(finished.err.contains(QStringLiteral("无法打开串口 ") + module.portName())
                 && finished.err.contains(QLatin1String("dialout")),
             qPrintable(finished.out + finished.err));
    QVERIFY(module.received().isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
