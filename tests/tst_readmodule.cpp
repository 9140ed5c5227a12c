// The command line's --read: what a module holds, printed as lines, as JSON
// or as a settings.ini group that loads back; nothing set, no profile needed.

#include "testsupport.h"
#include "toolprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

class TestReadModule : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void severalPortsSideBySide();
    void profileLoadsBack_data();
    void profileLoadsBack();
    void failures_data();
    void failures();
    void badCommandLine_data();
    void badCommandLine();
    void interrupted();
};

namespace {

// Settings as "KEY=VALUE"; a query answer as "NAME=values".
using Pairs = QStringList;

const QStringList quick{"--poll", "20", "--settle", "300"};

void answer(SimulatedModule &module, const QStringList &answers)
{
    for (const QString &nameValues : answers)
        module.overrideQuery(nameValues.section(QLatin1Char('='), 0, 0), nameValues.section(QLatin1Char('='), 1));
}

Finished runTool(const QString &dir, const QStringList &arguments)
{
    auto process = startTool(dir, arguments + quick);
    return waitFor(*process);
}

// A read sends queries only: command mode, no set command, no restart.
void verifyOnlyQueries(const SimulatedModule &module)
{
    QVERIFY(module.received().contains("+++a")); // the rate finder may have tried "+++" before
    QVERIFY(module.commands().contains(QStringLiteral("AT+WMODE")));
    for (const QString &command : module.commands())
        QVERIFY2(!command.contains(QLatin1Char('=')) && command != QLatin1String("AT+Z"), qPrintable(command));
}

const QStringList staticStation{"WMODE=STA", "UARTTE=30", "NETP=UDP,SERVER,9001,192.168.1.10",
                                "WANN=STATIC,192.168.1.77,255.255.255.0,192.168.1.1", "WSSSID=Plant-0017",
                                "WSKEY=WPA2PSK,AES,unit0017key"};
const QStringList accessPoint{"UARTTE=20", "UARTFT=70", "WAP=11BGN,Bench AP,CH6", "WAKEY=WPA2PSK,AES,apkey4711"};

} // namespace

void TestReadModule::reads_data()
{
    QTest::addColumn<QStringList>("answers");   // the module's values
    QTest::addColumn<QStringList>("arguments"); // besides --port and --read
    QTest::addColumn<Pairs>("expected");        // what is printed, in order (JSON: any order, without WMODE)
    QTest::addColumn<QString>("key");           // the module's key, shown only with --show-keys

    const Pairs station{"WMODE=STA",       "PackTime=30",           "Protocol=UDP",
                        "NetPort=9001",    "NetIP=192.168.1.10",    "Addressing=STATIC",
                        "IpAddress=192.168.1.77", "Mask=255.255.255.0", "GateWay=192.168.1.1",
                        "WifiName=Plant-0017", "WifiPassword=********"};
    Pairs stationKey = station;
    stationKey.last() = QStringLiteral("WifiPassword=unit0017key");
    const Pairs ap{"WMODE=AP",      "PackTime=20",           "Protocol=TCP",       "NetPort=8899",
                   "NetIP=10.10.100.254", "IpAddress=10.10.100.254", "Mask=255.255.255.0", "WifiName=Bench AP",
                   "WifiPassword=********"};
    Pairs apW610 = ap;
    apW610[1] = QStringLiteral("PackTime=70"); // the USR-W610 packs with AT+UARTFT
    Pairs apKey = ap;
    apKey.last() = QStringLiteral("WifiPassword=apkey4711");

    QTest::newRow("static station") << staticStation << QStringList() << station << "unit0017key";
    QTest::newRow("static station, keys shown") << staticStation << QStringList{"--show-keys"} << stationKey
                                                << "unit0017key";
    // A DHCP station's address is the network's: it is not printed.
    QTest::newRow("dhcp station")
        << QStringList{"WMODE=STA", "UARTTE=20", "WANN=DHCP,0.0.0.0,0.0.0.0,0.0.0.0", "WSSSID=lotn",
                       "WSKEY=WPA2PSK,AES,pqvh2946"}
        << QStringList{"--show-keys"}
        << Pairs{"WMODE=STA",    "PackTime=20",         "Protocol=TCP",     "NetPort=8899",
                 "NetIP=10.10.100.254", "Addressing=DHCP", "WifiName=lotn", "WifiPassword=pqvh2946"}
        << "pqvh2946";
    QTest::newRow("ap, json") << accessPoint << QStringList{"--json"} << ap << "apkey4711";
    QTest::newRow("ap, json, keys shown") << accessPoint << QStringList{"--json", "--show-keys"} << apKey
                                          << "apkey4711";
    QTest::newRow("ap, USR-W610") << accessPoint << QStringList{"--device", "USR-W610"} << apW610 << "apkey4711";
    // The rate finder runs before the read: the module is at 115200.
    QTest::newRow("ap, rate found") << accessPoint << QStringList{"--baud", "auto"} << ap << "apkey4711";
}

void TestReadModule::reads()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, arguments);
    QFETCH(Pairs, expected);
    QFETCH(QString, key);
    WorkDir dir; // no settings.ini: no profile is needed
    SimulatedModule module;
    QVERIFY(module.start());
    answer(module, answers);
    const bool findRate = arguments.contains(QStringLiteral("auto"));
    if (findRate)
        module.setRate(115200);
    const Finished finished = runTool(dir.path(), QStringList{"--port", module.portName(), "--read"} + arguments);
    QCOMPARE(finished.exitCode, 0);
    verifyOnlyQueries(module);
    QVERIFY(module.commands().contains(arguments.contains(QStringLiteral("USR-W610")) ? QStringLiteral("AT+UARTFT")
                                                                                      : QStringLiteral("AT+UARTTE")));
    QVERIFY2(finished.err.contains(module.portName() + QStringLiteral(": 模块配置已读取")), qPrintable(finished.err));
    if (findRate)
        QVERIFY2(finished.err.contains(QStringLiteral("115200")), qPrintable(finished.err));
    // The transcript goes to standard error: standard output holds the settings alone.
    QVERIFY2(finished.err.contains(QStringLiteral("SEND:AT+WMODE")), qPrintable(finished.err));
    const bool keysShown = arguments.contains(QStringLiteral("--show-keys"));
    QCOMPARE((finished.out + finished.err).contains(key), keysShown);

    if (arguments.contains(QStringLiteral("--json"))) {
        const QStringList lines = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        const QJsonObject object = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(object.value(QStringLiteral("port")).toString(), module.portName());
        QCOMPARE(object.value(QStringLiteral("outcome")).toString(), QStringLiteral("read"));
        QCOMPARE(object.value(QStringLiteral("role")).toString(), expected.first().section(QLatin1Char('='), 1));
        QJsonObject settings;
        for (const QString &pair : expected.mid(1))
            settings.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        QCOMPARE(object.value(QStringLiteral("settings")).toObject(), settings);
        return;
    }
    // One setting a line, each with the form's name for it after a tab.
    const QStringList lines = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Pairs printed;
    for (const QString &line : lines) {
        QVERIFY2(!line.section(QLatin1Char('\t'), 1).isEmpty(), qPrintable(line));
        printed << line.section(QLatin1Char('\t'), 0, 0);
    }
    QCOMPARE(printed, expected);
}

// Several ports are read at once, each line of each with its port.
void TestReadModule::severalPortsSideBySide()
{
    WorkDir dir;
    auto modules = startModules(2);
    QCOMPARE(int(modules.size()), 2);
    answer(*modules.at(0), accessPoint);
    answer(*modules.at(1), staticStation);
    const QStringList ports{modules.at(0)->portName(), modules.at(1)->portName()};
    const Finished finished = runTool(dir.path(), {"--port", ports.at(0), "--port", ports.at(1), "--read"});
    QCOMPARE(finished.exitCode, 0);
    const QStringList lines = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 9 + 11);
    QVERIFY(lines.contains(ports.at(0) + QStringLiteral(": WMODE=AP\t工作模式")));
    QVERIFY(lines.contains(ports.at(1) + QStringLiteral(": WMODE=STA\t工作模式")));
    QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^%1: WifiName=Plant-0017\t")
                                                .arg(QRegularExpression::escape(ports.at(1)))))
                .size()
            == 1);
    QVERIFY2(finished.err.endsWith(QStringLiteral("wificonfig: 2 ports, 2 read, 0 failed\n")), qPrintable(finished.err));
    for (const auto &module : modules)
        verifyOnlyQueries(*module);
}

// A module set up by a run (its values are its own, not answers made up for
// the test) is read into a profile group; the group, pasted into
// settings.ini, verifies against the module and configures it again.
void TestReadModule::profileLoadsBack_data()
{
    QTest::addColumn<QStringList>("setUp");     // the run that gives the module its values
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("showKeys");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("checkStatus"); // of --check-only with the group read

    // Blanks, quotes, ";", "#", "\", a leading "@" and Chinese survive settings.ini.
    const QString name = QStringLiteral("@Lab;\"7\" #2 车间");
    const QString key = QStringLiteral("k3y;#\"\\x9 @end");
    QTest::newRow("factory station") << QStringList{"--profile", "defaultSTA", "--set", "WifiName=" + name, "--set",
                                                    "WifiPassword=" + key, "--set", "NetPort=9001"}
                                     << "0" << true << "defaultSTA" << key << 0;
    // The HKT-330 sends no UART setting: a custom group needs none.
    QTest::newRow("custom ap, HKT-330")
        << QStringList{"--profile", "defaultAP", "--device", "1", "--set", "WifiName=" + name, "--set",
                       "WifiPassword=" + key, "--set", "PackTime=35", "--set", "IpAddress=10.10.100.1"}
        << "1" << true << "customAP" << key << 0;
    // Without --show-keys the key is left out, and a custom group without it
    // is refused before the port is opened.
    QTest::newRow("custom station, key left out")
        << QStringList{"--profile", "defaultSTA", "--device", "1", "--set", "WifiPassword=" + key}
        << "1" << false << "customSTA" << key << 64;
}

void TestReadModule::profileLoadsBack()
{
    QFETCH(QStringList, setUp);
    QFETCH(QString, device);
    QFETCH(bool, showKeys);
    QFETCH(QString, profile);
    QFETCH(QString, key);
    QFETCH(int, checkStatus);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    const QStringList port{"--port", module.portName()};
    QCOMPARE(runTool(dir.path(), port + setUp + QStringList{"--restart-wait", "3200"}).exitCode, 0);
    const int sentBefore = module.commands().size();

    const QStringList onDevice{"--device", device};
    const Finished read = runTool(dir.path(), port + onDevice + QStringList{"--read", "--profile-out", profile}
                                                  + (showKeys ? QStringList{"--show-keys"} : QStringList()));
    QCOMPARE(read.exitCode, 0);
    for (const QString &command : module.commands().mid(sentBefore))
        QVERIFY2(!command.contains(QLatin1Char('=')) && command != QLatin1String("AT+Z"), qPrintable(command));
    const QStringList lines = read.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.value(0), QLatin1Char('[') + profile + QLatin1Char(']'));
    QCOMPARE((read.out + read.err).contains(key), showKeys);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^WifiPassword="))).size(), showKeys ? 1 : 0);
    if (!showKeys)
        QVERIFY(lines.contains(QStringLiteral("; WifiPassword left out: --show-keys prints the module's key here")));

    dir.writeSettings(read.out.toUtf8());
    const QStringList withProfile = port + onDevice + QStringList{"--profile", profile};
    const Finished check = runTool(dir.path(), withProfile + QStringList{"--check-only"});
    QVERIFY2(check.exitCode == checkStatus, qPrintable(check.err));
    if (checkStatus != 0) {
        QVERIFY2(check.err.contains(QStringLiteral("WifiPassword")), qPrintable(check.err));
        return;
    }
    const Finished configured = runTool(dir.path(), withProfile + QStringList{"--restart-wait", "3200"});
    QVERIFY2(configured.exitCode == 0, qPrintable(configured.err));
}

void TestReadModule::failures_data()
{
    QTest::addColumn<QStringList>("answers");   // "deaf": no module on the line
    QTest::addColumn<QStringList>("arguments"); // besides --read (and --port, unless given)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told"); // on standard error
    QTest::addColumn<QString>("out");  // the whole of standard output

    QTest::newRow("no answer") << QStringList{"deaf"} << QStringList{"--timeout", "1"} << 3 << "模块无应答" << QString();
    QTest::newRow("no answer, json") << QStringList{"deaf"} << QStringList{"--timeout", "1", "--json"} << 3
                                     << "模块无应答" << "\"outcome\":\"no-answer\"";
    QTest::newRow("port not open") << QStringList() << QStringList{"--port", "/dev/no-such-port"} << 4
                                   << "无法打开串口 /dev/no-such-port" << QString();
    QTest::newRow("unknown role") << QStringList{"WMODE=APSTA"} << QStringList() << 2
                                  << "读取失败：查询 AT+WMODE，模块应答 +ok=APSTA" << QString();
    QTest::newRow("role not the group's") << staticStation << QStringList{"--profile-out", "customAP"} << 2
                                          << "--profile-out customAP: the module is a STA" << QString();
}

void TestReadModule::failures()
{
    QFETCH(QStringList, answers);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QFETCH(QString, out);
    WorkDir dir;
    SimulatedModule module;
    PseudoTerminal deaf;
    QString port;
    if (answers == QStringList{"deaf"}) {
        QVERIFY(deaf.open());
        port = deaf.slavePath();
    } else {
        QVERIFY(module.start());
        answer(module, answers);
        port = module.portName();
    }
    QStringList all{"--read"};
    if (!arguments.contains(QStringLiteral("--port")))
        all << QStringLiteral("--port") << port;
    const Finished finished = runTool(dir.path(), all + arguments);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2(finished.err.contains(told), qPrintable(finished.err));
    if (out.isEmpty())
        QVERIFY2(finished.out.isEmpty(), qPrintable(finished.out));
    else
        QVERIFY2(finished.out.contains(out), qPrintable(finished.out));
    for (const QString &command : module.commands())
        QVERIFY2(!command.contains(QLatin1Char('=')), qPrintable(command));
}

// A read sets and records nothing: what only a configuration uses is
// refused, and nothing goes to the module.
void TestReadModule::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // --port is added when --units is not there
    QTest::addColumn<QString>("told");

    QTest::newRow("profile") << QStringList{"--read", "--profile", "defaultSTA"} << "it takes no --profile";
    QTest::newRow("set") << QStringList{"--read", "--set", "WifiName=x"} << "it takes no --set";
    QTest::newRow("record") << QStringList{"--read", "--record", "runs.csv"} << "it takes no --record";
    QTest::newRow("check-only") << QStringList{"--read", "--check-only"} << "it takes no --check-only";
    QTest::newRow("profile-out alone") << QStringList{"--profile-out", "customAP"} << "--profile-out goes with --read";
    QTest::newRow("no such group") << QStringList{"--read", "--profile-out", "Config"}
                                   << "--profile-out needs a profile name";
    QTest::newRow("group and json") << QStringList{"--read", "--profile-out", "customAP", "--json"}
                                    << "two ways to print";
    QTest::newRow("group of two ports") << QStringList{"--read", "--profile-out", "customAP", "--port", "/dev/null"}
                                        << "read one port";
}

void TestReadModule::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, told);
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    const Finished finished = runTool(dir.path(), QStringList{"--port", module.portName()} + arguments);
    QCOMPARE(finished.exitCode, 64);
    QVERIFY2(finished.err.contains(told), qPrintable(finished.err));
    QVERIFY(finished.out.isEmpty());
    QTest::qWait(100);
    QVERIFY(module.received().isEmpty());
    QVERIFY(!QFile::exists(dir.path() + QStringLiteral("/runs.csv")));
}

// Stopped while a query awaits its answer: the read is told as a read, with
// nothing set, and nothing is printed of the settings.
void TestReadModule::interrupted()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    module.silenceCommand(QStringLiteral("WAP"));
    auto process = startTool(dir.path(), QStringList{"--port", module.portName(), "--read", "--timeout", "60"} + quick);
    QVERIFY(waitUntil([&module] { return module.commands().contains(QStringLiteral("AT+WAP")); }));
    ::kill(pid_t(process->processId()), SIGINT);
    const Finished finished = waitFor(*process);
    QCOMPARE(finished.exitCode, 130);
    QVERIFY2(finished.err.contains(module.portName() + QStringLiteral(": 已中断：读取未完成，未设置任何项（等待 AT+WAP 的应答）")),
             qPrintable(finished.err));
    QVERIFY2(finished.out.isEmpty(), qPrintable(finished.out));
}

QTEST_MAIN(TestReadModule)
#include "tst_readmodule.moc"
