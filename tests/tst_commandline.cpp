// The production command line, run as a program against simulated modules
// on pseudo-terminals: exit status, standard error, the record file.

#include "testsupport.h"
#include "toolprocess.h"

#include <QtTest>

#include <unistd.h>

// Each private slot is one test that QtTest runs in the order declared here, and each slot ending
// in _data supplies the rows for the slot of the same name without it. Most tests start the tool
// as a separate process against a simulated module on a pseudo-terminal, then judge the run only
// by what it leaves behind: its exit status, its standard output and error, and the record file.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void badCommandLine_data();
    void badCommandLine();
    void anySpellingRunsTheCommandLine_data();
    void anySpellingRunsTheCommandLine();
    void showKeys();
    void twoRunsShareOneRecordFile();
    void windowStartsWithoutOptions_data();
    void windowStartsWithoutOptions();
    void noDisplaySaysHowToStart();
    void recordWithoutItsLastLineEnd();
    void portWithoutPermission();
};

namespace {

// The keys of the profiles below: none may reach what the command line prints
// or records.
const QStringList profileKeys{"pqvh2946", "WQZR5173", "密钥12345"};

// Returns true as soon as any profile key occurs anywhere in the text, as a plain case-sensitive
// substring. For example, "AT+WSKEY=WPA2PSK,AES,********" gives false, while the same command with
// the defaultSTA key written out gives true. The secrecy checks in run, badCommandLine and
// showKeys rest on this function.
bool holdsAnyKey(const QString &text)
{
    // The first match ends the search, so the order of profileKeys does not affect the result.
    for (const QString &key : profileKeys) {
        if (text.contains(key))
            return true;
    }
    return false;
}

} // namespace

// Each row drives one full run of the tool. Taken row by row, the exit codes map to outcomes this
// way: 0 passed, 1 rejected, 2 check-failed, 3 no-answer, 4 port-lost or port-not-open, 5
// bad-value. The record column must match a run of fields in the record line, and the detail
// column is a prefix of the Detail field. An empty detail therefore matches any detail.
void TestCommandLine::run_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("arguments"); // besides --port and --record
    // The first word picks the misbehaviour and run() parses the rest. An empty string leaves the
    // module behaving normally.
    QTest::addColumn<QString>("misbehaviour");  // reject NAME / answer NAME=values / silent NAME / hangup NAME
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");  // standard error's last line after "PORT: "
    QTest::addColumn<QString>("record"); // the record line from its device to its outcome
    QTest::addColumn<QString>("detail"); // the start of the record's detail
    // A null array, unlike an empty one, tells run() to write no settings file at all, so the
    // default profiles are used as they are.
    const QByteArray none;
    // Custom groups hold every key their runs send.
    const QByteArray common("DataBit=8\nCheckBit=1\nStopBit=NONE\nFlow=NFC\nPackTime=20\nNetPort=8899\n"
                            "NetIP=10.10.100.254\n");
    // Both custom groups append the same serial and network keys, so each group holds every key
    // its runs send. The AP name is quoted because it holds a comma, which the bad-value row
    // expects to be refused. The STA password is the third profile key, so the secrecy checks also
    // cover a non-ASCII key.
    const QByteArray custom("[customSTA]\nWifiName=中文 Lab\nWifiPassword=密钥12345\n" + common
                            + "[customAP]\nWifiName=\"Lab, 2nd floor\"\nWifiPassword=short\nIpAddress=10.10.100.254\n"
                              "Mask=255.255.255.0\n"
                            + common);

    // These arguments have no --port, so run() adds the module's port. The --device value picks
    // the device type that the record line names, in place of the default type shown in the rows
    // without --device.
    QTest::newRow("passes-ap") << none << QStringList{"--profile", "defaultAP", "--device", "2"} << QString() << 0
                               << "配置完成，确认通过" << "USR-W610,defaultAP,AP,LPAK-3530,passed" << QString();
    QTest::newRow("passes-sta") << custom << QStringList{"--profile", "customSTA", "--device", "HKT-330"} << QString()
                                << 0 << "配置完成，确认通过"
                                << "HKT-330,customSTA,STA,中文 Lab,passed" << QString();
    // A rejected write must end with exit 1. The error line and the detail quote the command
    // exactly as sent.
    QTest::newRow("rejected") << none << QStringList{"--profile", "defaultSTA"} << "reject WMODE" << 1
                              << "设置失败：命令 AT+WMODE=STA，模块应答 +ERR=-4"
                              << "环境参数测试仪,defaultSTA,STA,lotn,rejected" << "命令 AT+WMODE=STA";
    // When the rejected command carries the key, both the error line and the detail show it masked
    // with asterisks.
    QTest::newRow("key-rejected") << none << QStringList{"--profile", "defaultSTA"} << "reject WSKEY" << 1
                                  << "设置失败：命令 AT+WSKEY=WPA2PSK,AES,********，模块应答 +ERR=-4"
                                  << "环境参数测试仪,defaultSTA,STA,lotn,rejected"
                                  << "命令 AT+WSKEY=WPA2PSK,AES,********";
    // Overriding the query answer lets every write succeed while the readback differs, which must
    // end with exit 2. The record still shows the intended SSID, not the module's.
    QTest::newRow("check-failed") << none << QStringList{"--profile", "defaultSTA", "--device", "2"}
                                  << "answer WSSSID=other" << 2
                                  << "配置确认失败：查询 AT+WSSSID，STA WIFI名称：设定为 lotn，模块为 other"
                                  << "USR-W610,defaultSTA,STA,lotn,check-failed" << "查询 AT+WSSSID，STA WIFI名称";
    // A differing key is reported by length only. The set key is the 8-character defaultSTA key,
    // and the module's "otherkey9" has 9 characters, so the message reads 8 and 9 and never shows
    // either value.
    QTest::newRow("key-differs") << none << QStringList{"--profile", "defaultSTA"}
                                 << "answer WSKEY=WPA2PSK,AES,otherkey9" << 2
                                 << "配置确认失败：查询 AT+WSKEY，STA WIFI密码：密钥不同，设定为 8 字节，模块为 9 字节"
                                 << "环境参数测试仪,defaultSTA,STA,lotn,check-failed" << "查询 AT+WSKEY，STA WIFI密码：密钥不同";
    // A timeout of 1 keeps the silent wait short. The command that gets no answer is named in both
    // the error line and the detail, with exit 3.
    QTest::newRow("no-answer") << none << QStringList{"--profile", "defaultSTA", "--timeout", "1"} << "silent WANN"
                               << 3 << "模块无应答：AT+WANN=DHCP" << "环境参数测试仪,defaultSTA,STA,lotn,no-answer"
                               << "模块无应答：AT+WANN=DHCP";
    // The "+++" argument makes run() point the tool at an unanswered pseudo-terminal instead of
    // the module, so the handshake itself is what fails.
    QTest::newRow("no-handshake") << none << QStringList{"--profile", "defaultSTA", "--timeout", "1"}
                                  << "silent +++" << 3 << "模块无应答：+++"
                                  << "环境参数测试仪,defaultSTA,STA,lotn,no-answer" << "模块无应答：+++";
    // Five settings were accepted when the line went, AT+WSSSID in flight.
    QTest::newRow("port-lost") << none << QStringList{"--profile", "defaultSTA"} << "hangup WSSSID" << 4
                               << "串口已断开：配置未完成，已设置 5 项，未重启（等待 AT+WSSSID 的应答）"
                               << "环境参数测试仪,defaultSTA,STA,lotn,port-lost"
                               << "串口已断开：已设置 5 项，未重启（等待 AT+WSSSID 的应答）";
    // Here the line drops after the restart command went out, so the message counts 7 settings and
    // names AT+Z as the pending command.
    QTest::newRow("port-lost-awaiting-restart")
        << none << QStringList{"--profile", "defaultSTA"} << "hangup Z" << 4
        << "串口已断开：配置未完成，已设置 7 项，已发送 AT+Z（等待 AT+Z 的应答）"
        << "环境参数测试仪,defaultSTA,STA,lotn,port-lost" << "串口已断开：已设置 7 项，已发送 AT+Z（等待 AT+Z 的应答）";
    // With --check-only the tool only reads back, so a drop is reported as an interruption of the
    // first readback rather than as a count of settings.
    QTest::newRow("port-lost-checking") << none << QStringList{"--profile", "defaultSTA", "--check-only"}
                                        << "hangup UARTTE" << 4
                                        << "串口已断开：配置未完成，读回第 1 项时中断（等待 AT+UARTTE 的应答）"
                                        << "环境参数测试仪,defaultSTA,STA,lotn,port-lost"
                                        << "串口已断开：读回第 1 项时中断（等待 AT+UARTTE 的应答）";
    // This row brings its own --port, so run() adds none. The port expected later in the error
    // line and the record is this path.
    QTest::newRow("port-not-open") << none << QStringList{"--profile", "defaultSTA", "--port", "/dev/no-such-port"}
                                   << QString() << 4 << "无法打开串口 /dev/no-such-port"
                                   << "环境参数测试仪,defaultSTA,STA,lotn,port-not-open" << QString();
    // A comma in the AP name is refused before anything is sent: exit 5. For that exit code, run()
    // checks that the module received nothing.
    QTest::newRow("bad-value") << custom << QStringList{"--profile", "customAP", "--settings", "settings.ini"}
                               << QString() << 5 << "参数错误：AP WIFI名称不能含逗号"
                               << "环境参数测试仪,customAP,AP,\"Lab, 2nd floor\",bad-value" << "参数错误：AP WIFI名称";
}

// Builds the working directory and the module's behaviour from the row, starts the tool, and for a
// hangup kills the module's process mid-command. It then checks the exit status, the last error
// line, the absence of keys in all output, and the one record line field by field.
void TestCommandLine::run()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, misbehaviour);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    QFETCH(QString, record);
    QFETCH(QString, detail);

    WorkDir dir;
    // Only rows with non-null settings get a settings file. The others run the built-in profiles.
    if (!settings.isNull())
        dir.writeSettings(settings);
    SimulatedModule module;
    QVERIFY(module.start());
    // The misbehaviour is split at the first blank. For example, "answer
    // WSKEY=WPA2PSK,AES,otherkey9" gives kind "answer" and what "WSKEY=WPA2PSK,AES,otherkey9".
    // Splitting what at '=' then gives the name WSKEY, and section(1) keeps everything after the
    // first '=' as the value. An empty misbehaviour leaves kind and what both empty.
    const QString kind = misbehaviour.section(QLatin1Char(' '), 0, 0);
    const QString what = misbehaviour.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("reject"))
        module.rejectCommand(what, 3);
    else if (kind == QLatin1String("answer"))
        module.overrideQuery(what.section(QLatin1Char('='), 0, 0), what.section(QLatin1Char('='), 1));
    // The deaf terminal is declared for every row but opened only for "+++". The port choice below
    // takes it only when its slave path is not empty.
    PseudoTerminal deaf; // no module at all: nothing answers "+++"
    if (what == QLatin1String("+++"))
        QVERIFY(deaf.open());
    if (kind == QLatin1String("silent"))
        module.silenceCommand(what);
    // A module of its own process, so that its end closes the line: the
    // tool would inherit the master side of a pseudo-terminal of this one.
    QProcess lostModule;
    QString lostPort;
    // The separate simulator stays silent on the named command and writes its port name to
    // port.txt. The test waits until that file is non-empty before reading the name, and trims the
    // trailing line end.
    if (kind == QLatin1String("hangup")) {
        // It never answers the command the line goes during.
        lostModule.start(QStringLiteral(WIFIMODULESIM_PATH),
                         {"--port-file", dir.path() + QStringLiteral("/port.txt"), "--silent", what});
        // Without this wait, the read could find an empty file and the tool would be started with
        // no port.
        QVERIFY(waitUntil([&] { return QFileInfo(dir.path() + QStringLiteral("/port.txt")).size() > 0; }));
        QFile portFile(dir.path() + QStringLiteral("/port.txt"));
        QVERIFY(portFile.open(QIODevice::ReadOnly));
        lostPort = QString::fromLocal8Bit(portFile.readAll()).trimmed();
    }

    const QString recordFile = dir.path() + QStringLiteral("/record.csv");
    // The port is chosen in order of precedence: the lost module's port, then the deaf terminal,
    // then the in-process module.
    const QString modulePort = !lostPort.isEmpty()        ? lostPort
                               : !deaf.slavePath().isEmpty() ? deaf.slavePath()
                                                             : module.portName();
    // The tool always gets --record and --poll. It gets --port only when the row has none, because
    // two --port options are refused as "given twice" (see badCommandLine_data).
    QStringList all{"--record", recordFile, "--poll", "20"};
    if (!arguments.contains(QStringLiteral("--port")))
        all << QStringLiteral("--port") << modulePort;
    auto process = startTool(dir.path(), all + arguments);
    QString outBeforeLoss;
    // For a hangup, the test reads standard output until the tool shows "SEND:AT+" followed by the
    // silenced command, so the module dies while that command awaits its answer.
    // readAllStandardOutput consumes what it returns, so the text is kept in outBeforeLoss and put
    // back in front of the final output for the later checks.
    if (!lostPort.isEmpty()) {
        const QString sent = QStringLiteral("SEND:AT+") + what;
        // Each chunk is appended before the search, so a marker split across two reads is still
        // found.
        QVERIFY(waitUntil([&] { return (outBeforeLoss += QString::fromUtf8(process->readAllStandardOutput())).contains(sent); }));
        lostModule.kill();
        QVERIFY(lostModule.waitForFinished(5000));
    }
    Finished finished = waitFor(*process);
    finished.out.prepend(outBeforeLoss);

    // If the exit code is wrong, the failure message shows both streams.
    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.out + finished.err));
    const QString port = arguments.contains(QStringLiteral("--port")) ? QStringLiteral("/dev/no-such-port")
                                                                      : modulePort;
    // The outcome line names the port.
    const QStringList errorLines = finished.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only the last non-empty line of standard error is checked. It must start with the port, then
    // ": ", then the expected text, for example "/dev/no-such-port: " followed by the open-failure
    // message.
    QVERIFY2(!errorLines.isEmpty() && errorLines.last().startsWith(port + QStringLiteral(": ") + error),
             qPrintable(finished.err));
    // The tool's standard error must not carry Qt's XDG_RUNTIME_DIR warning.
    QVERIFY2(!finished.err.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(finished.err));
    // Output is searched for raw keys even after a success, where the command is printed with the
    // key masked.
    QVERIFY2(!holdsAnyKey(finished.out + finished.err), qPrintable(finished.out + finished.err));

    const QStringList lines = recordLines(recordFile);
    // The working directory is fresh, so the file holds exactly the header written by this run and
    // its single record.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.first(), recordHeader());
    const QStringList fields = recordFields(lines.last());
    // The count is compared with the Columns enumerator, so a column added to the tool without
    // updating testsupport.h fails here.
    QCOMPARE(fields.size(), int(Columns));
    // Accepts local time to the second with either Z or a numeric offset, in the form
    // YYYY-MM-DDThh:mm:ss followed by Z or +hh:mm or -hh:mm.
    static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    QVERIFY2(time.match(fields.at(Time)).hasMatch(), qPrintable(lines.last()));
    QCOMPARE(fields.at(Port), port);
    // The expected fields are matched between commas in the raw line, not after parsing. The
    // quoted AP name in the bad-value row is therefore compared exactly as written to the file,
    // quotes included.
    QVERIFY2(lines.last().contains(QLatin1Char(',') + record + QLatin1Char(',')), qPrintable(lines.last()));
    bool isNumber = false;
    const double seconds = fields.at(Seconds).toDouble(&isNumber);
    // Seconds must parse as a number in [0, 60). A run of these rows takes far less than a minute,
    // so anything else is a wrong value.
    QVERIFY(isNumber && seconds >= 0 && seconds < 60);
    QVERIFY2(fields.at(Detail).startsWith(detail), qPrintable(lines.last()));
    // The module's differing key from the key-differs row must also stay out of the record, not
    // just the profile keys.
    QVERIFY2(!holdsAnyKey(lines.last()) && !lines.last().contains(QLatin1String("otherkey9")), qPrintable(lines.last()));
    if (exitCode == 0) {
        QVERIFY(finished.out.contains(QStringLiteral("配置完成，确认通过")));
        // On success the output echoes the key command, with the key masked.
        QVERIFY(finished.out.contains(QLatin1String("WPA2PSK,AES,********")));
        QVERIFY(fields.at(Detail).isEmpty());
    }
    // Exit 5 must mean the value was refused before a single byte reached the module.
    if (exitCode == 5)
        QVERIFY(module.received().isEmpty());
}

// Every row must end with exit 64 and with the message as a substring of standard error. The
// placeholders PORT, LINK and DOTTED are replaced in badCommandLine.
void TestCommandLine::badCommandLine_data()
{
    QTest::addColumn<QByteArray>("settings");   // settings.ini in the working directory, when not null
    QTest::addColumn<QStringList>("arguments"); // PORT: a simulated module's port, LINK: a symlink to it
    QTest::addColumn<QString>("message");       // what standard error must hold
    QTest::addColumn<QByteArray>("list");       // list.txt in the working directory (PORT replaced), when not null
    const QByteArray none;
    const QByteArray apOnly("[customAP]\nWifiName=Lab\n");
    QTest::newRow("no port") << none << QStringList{"--profile", "defaultAP"} << "--profile" << none;
    QTest::newRow("no profile") << none << QStringList{"--port", "PORT"} << "--profile" << none;
    QTest::newRow("unknown profile")
        << none << QStringList{"--port", "PORT", "--profile", "other"}
        << "wificonfig: No such profile: other (the profiles are defaultAP, defaultSTA, customAP, customSTA)" << none;
    QTest::newRow("unknown device") << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--device", "3"}
                                    << "No such device type: 3" << none;
    QTest::newRow("baud not a number") << none
                                       << QStringList{"--port", "PORT", "--profile", "defaultAP", "--baud", "x"}
                                       << "--baud" << none;
    QTest::newRow("timeout 0") << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--timeout", "0"}
                               << "--timeout" << none;
    QTest::newRow("unknown option") << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--color"}
                                    << "color" << none;
    QTest::newRow("unknown single-dash option")
        << none << QStringList{"-port", "PORT", "-profile", "defaultAP", "-color"} << "color" << none;
    QTest::newRow("profile twice") << none
                                   << QStringList{"--port", "PORT", "--profile", "defaultAP", "--profile", "defaultSTA"}
                                   << "--profile given more than once" << none;
    // A single dash with "=" spells the same option, so "-timeout=6" after "--timeout 5" counts as
    // a repeat.
    QTest::newRow("timeout twice") << none
                                   << QStringList{"--port", "PORT", "--profile", "defaultAP", "--timeout", "5",
                                                  "-timeout=6"}
                                   << "--timeout given more than once" << none;
    QTest::newRow("port twice") << none << QStringList{"--port", "PORT", "--port", "PORT", "--profile", "defaultAP"}
                                << "given twice" << none;
    QTest::newRow("empty port") << none << QStringList{"--port", "", "--profile", "defaultAP"}
                                << "--port needs a port name" << none;
    // "." is the working directory, so a folder is given where the ports file should be.
    QTest::newRow("ports file a directory") << none << QStringList{"--ports-from", ".", "--profile", "defaultAP"}
                                            << "The ports file . is a folder" << none;
    QTest::newRow("missing settings")
        << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--settings", "/no/such.ini"}
        << "No such settings file" << none;
    QTest::newRow("custom without settings") << none << QStringList{"--port", "PORT", "--profile", "customSTA"}
                                             << "No settings file" << none;
    QTest::newRow("custom without its group") << apOnly << QStringList{"--port", "PORT", "--profile", "customSTA"}
                                              << "no [customSTA] group in" << none;
    // A binary file read as an ini file yields no groups, so it is refused with the same message
    // as a file that lacks the group.
    QTest::newRow("settings not an ini file")
        << none << QStringList{"--port", "PORT", "--profile", "customSTA", "--settings", "/bin/ls"}
        << "no [customSTA] group in" << none;
    QTest::newRow("record in no directory")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--record", "/nonexistent/r.csv"}
        << "Cannot write the record file /nonexistent/r.csv" << none;
    QTest::newRow("record is a directory") << none
                                           << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--record", "."}
                                           << "Cannot write the record file ." << none;
    QTest::newRow("set without value") << none
                                       << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "WifiName"}
                                       << "--set needs KEY=VALUE" << none;
    // A key typed apart from its name, or alone: the message must not repeat it.
    QTest::newRow("set key after a blank")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "WifiPassword", "WQZR5173"}
        << "Unexpected argument after --set (not shown" << none;
    // The first argument holds a key fragment and the second a whole key. badCommandLine also
    // checks that no profile key shows up on standard error.
    QTest::newRow("set key after a blank, one dash")
        << none << QStringList{"-set=WifiPassword=WQZR", "WQZR5173", "-port", "PORT", "-profile", "defaultSTA"}
        << "Unexpected argument after --set (not shown" << none;
    QTest::newRow("set key without its name")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "WQZR5173"}
        << "--set needs KEY=VALUE" << none;
    QTest::newRow("stray argument") << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "stray"}
                                    << "Unexpected argument: stray" << none;
    QTest::newRow("set unknown key") << none
                                     << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "Colour=red"}
                                     << "no key Colour" << none;
    QTest::newRow("set key the role has not")
        << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--set", "GateWay=10.0.0.1"}
        << "no key GateWay in a AP profile" << none;
    QTest::newRow("set protocol") << none
                                  << QStringList{"--port", "PORT", "--profile", "defaultAP", "--set", "Protocol=SCTP"}
                                  << "TCP or UDP" << none;
    // A key the run never sends, and the station's addressing.
    QTest::newRow("set address of a DHCP station")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "IpAddress=192.168.1.77"}
        << "--set IpAddress: a DHCP STA run" << none;
    QTest::newRow("set gateway, addressing DHCP")
        << none
        << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "Addressing=DHCP", "--set", "GateWay=10.0.0.1"}
        << "--set GateWay: a DHCP STA run" << none;
    QTest::newRow("set baud rate of the tester")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "BaudRate=115200"}
        << "--set BaudRate: a DHCP STA run on device type 环境参数测试仪 does not send it" << none;
    QTest::newRow("set addressing of an AP")
        << none << QStringList{"--port", "PORT", "--profile", "defaultAP", "--set", "Addressing=STATIC"}
        << "no key Addressing in a AP profile" << none;
    QTest::newRow("set addressing to another word")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--set", "Addressing=AUTO"}
        << "Addressing takes DHCP or STATIC" << none;
    QTest::newRow("custom group without the key")
        << QByteArray("[customSTA]\nWifiName=Lab\n") << QStringList{"--port", "PORT", "--profile", "customSTA"}
        << "settings.ini has no WifiPassword, DataBit" << none;
    QTest::newRow("settings a folder")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--settings", "/tmp"}
        << "The settings file /tmp is a folder" << none;
    // The ports and units files: bounded, duplicates refused as read.
    QTest::newRow("ports file empty") << none << QStringList{"--ports-from", "list.txt", "--profile", "defaultSTA"}
                                      << "No port in list.txt" << QByteArray("# none yet\n\n");
    // /dev/zero never yields a line end, so the tool must stop at the 4096-byte bound instead of
    // reading forever.
    QTest::newRow("ports file endless line")
        << none << QStringList{"--ports-from", "/dev/zero", "--profile", "defaultSTA"}
        << "Line 1 of the ports file /dev/zero is longer than 4096 bytes" << none;
    QTest::newRow("ports file line too long")
        << none << QStringList{"--ports-from", "list.txt", "--profile", "defaultSTA"}
        << "Line 2 of the ports file list.txt is longer than 4096 bytes" << "PORT\n" + QByteArray(4097, 'x') + "\n";
    // 4097 line ends give 4097 empty lines, one over the line bound.
    QTest::newRow("ports file too many lines")
        << none << QStringList{"--ports-from", "list.txt", "--profile", "defaultSTA"}
        << "The ports file list.txt holds more than 4096 lines" << QByteArray(4097, '\n');
    // The comment line between the two entries is skipped, yet the second PORT is still caught as
    // a duplicate.
    QTest::newRow("ports file port twice") << none
                                           << QStringList{"--ports-from", "list.txt", "--profile", "defaultSTA"}
                                           << "Port PORT given twice" << QByteArray("PORT\n# again\nPORT\n");
    // DOTTED spells the same device by a roundabout path. badCommandLine builds it from the port
    // name after "/dev/", so "/dev/pts/3" becomes "/dev/../dev/pts/3".
    QTest::newRow("one device by two paths")
        << none << QStringList{"--port", "PORT", "--port", "DOTTED", "--profile", "defaultSTA"}
        << "are the same device" << none;
    QTest::newRow("one device through a symlink")
        << none << QStringList{"--port", "LINK", "--ports-from", "list.txt", "--profile", "defaultSTA"}
        << "are the same device" << QByteArray("PORT\n");
    // A units file names its own ports, so adding --port is refused.
    QTest::newRow("units with a port") << none
                                       << QStringList{"--units", "list.txt", "--port", "PORT", "--profile", "defaultSTA"}
                                       << "--units names the ports" << QByteArray("port\nPORT\n");
    QTest::newRow("units unknown column") << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"}
                                          << "list.txt, line 1: no column Colour" << QByteArray("port,Colour\nPORT,red\n");
    QTest::newRow("units without a port column")
        << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"} << "no port column"
        << QByteArray("unit,WifiName\nA1,Lab\n");
    // The row's values are not repeated: one is a key.
    QTest::newRow("units row of another width")
        << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"}
        << "list.txt, line 3: 3 fields where the header has 2"
        << QByteArray("port,WifiPassword\nPORT,WQZR5173\n/dev/ttyS9,WQZR5173,extra\n");
    QTest::newRow("units port twice") << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"}
                                      << "line 3: port PORT given twice"
                                      << QByteArray("unit,port\nA1,PORT\n\"A2\",PORT\n");
    QTest::newRow("units key the run does not send")
        << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"} << "Mask: a DHCP STA run"
        << QByteArray("port,Mask\nPORT,255.255.0.0\n");
    QTest::newRow("units empty") << none << QStringList{"--units", "list.txt", "--profile", "defaultSTA"}
                                 << "No port in list.txt" << QByteArray("port,unit\n");
    // Records that are not this tool's, or cannot be written at all.
    QTest::newRow("record of another program")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--record", "list.txt"}
        << "its first line is not this tool's header" << QByteArray("a;b;c\n1;2;3\n");
    // Every write to /dev/full fails with ENOSPC, so the message ends with the system's text for
    // that error.
    QTest::newRow("record on a full device")
        << none << QStringList{"--port", "PORT", "--profile", "defaultSTA", "--record", "/dev/full"}
        << "Cannot write the record file /dev/full: No space left on device" << none;
}

// Nothing reaches the module when the command line, the settings or the
// record file is wrong.
void TestCommandLine::badCommandLine()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(QByteArray, list);
    WorkDir dir;
    if (!settings.isNull())
        dir.writeSettings(settings);
    SimulatedModule module;
    QVERIFY(module.start());
    // The symlink is made for every row, even those that never use LINK, so its creation failing
    // stops the test early.
    const QString link = dir.path() + QStringLiteral("/ttyLink");
    QVERIFY(QFile::link(module.portName(), link));
    // The pattern is anchored, so only whole arguments equal to PORT are replaced.
    // "-set=WifiPassword=WQZR" is left as it is.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^PORT$")), module.portName());
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^LINK$")), link);
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^DOTTED$")),
                               QStringLiteral("/dev/../dev/") + module.portName().mid(5));
    // The message is replaced as a plain substring, so "Port PORT given twice" names the real
    // port.
    message.replace(QStringLiteral("PORT"), module.portName());
    if (!list.isNull()) {
        QFile file(dir.path() + QStringLiteral("/list.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // QByteArray::replace changes the fetched copy in place, and that copy is the one written.
        file.write(list.replace("PORT", module.portName().toUtf8()));
    }
    auto process = startTool(dir.path(), arguments);
    // The longer limit leaves room for the rows that read /dev/zero or files of 4097 lines.
    const Finished finished = waitFor(*process, 20000);
    QCOMPARE(finished.exitCode, 64);
    QVERIFY2(finished.err.contains(message), qPrintable(finished.err));
    QVERIFY2(!holdsAnyKey(finished.err), qPrintable(finished.err));
    // The program's own words only: no warning of Qt's.
    QVERIFY2(!finished.err.contains(QLatin1String("QIODevice")) && !finished.err.contains(QLatin1String("QSerialPort")),
             qPrintable(finished.err));
    // A short pause lets any bytes the tool might have sent reach the module before the empty
    // check.
    QTest::qWait(100);
    QVERIFY(module.received().isEmpty());
}

// Every option of the command line, in any spelling QCommandLineParser
// takes, runs the command line rather than the window.
void TestCommandLine::anySpellingRunsTheCommandLine_data()
{
    // The output column is a substring looked for in standard output and standard error together,
    // so the test does not depend on which stream the tool uses.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // what standard output and error together must hold
    QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "--check-only";
    QTest::newRow("-help") << QStringList{"-help"} << 0 << "--ports-from";
    QTest::newRow("--help") << QStringList{"--help"} << 0 << "74  a port's record line or a JSON object could not be written";
    QTest::newRow("--list-profiles") << QStringList{"--list-profiles"} << 0 << "customSTA\tSTA";
    QTest::newRow("-list-profiles") << QStringList{"-list-profiles"} << 0 << "defaultAP\tAP";
    QTest::newRow("-port -profile") << QStringList{"-port", "/dev/no-such-port", "-profile", "defaultSTA"} << 4
                                    << "/dev/no-such-port: 无法打开串口";
    QTest::newRow("-port=") << QStringList{"-port=/dev/no-such-port", "--profile=defaultSTA"} << 4
                            << "/dev/no-such-port: 无法打开串口";
    // Once a Qt option comes first, the command-line options that follow are refused with exit 64
    // and a message that names the platform option.
    QTest::newRow("after a Qt option") << QStringList{"-platform", "offscreen", "--port", "/dev/no-such-port",
                                                      "--profile", "defaultSTA"}
                                       << 64 << "platform";
}

void TestCommandLine::anySpellingRunsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    WorkDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform")); // a window would abort
    process.setProcessEnvironment(environment);
    // With a platform that does not exist, any attempt to open the window aborts. A row can
    // therefore only pass if the tool took the command-line path.
    process.start(QStringLiteral(WIFICONFIG_PATH), arguments);
    const Finished finished = waitFor(process, 20000);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2((finished.out + finished.err).contains(output), qPrintable(finished.out + finished.err));
}

// --show-keys: the technician's own terminal may see the key.
void TestCommandLine::showKeys()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    // Only the readback of the key is overridden. The key the tool writes still lands in the
    // module, as the last check shows.
    module.overrideQuery(QStringLiteral("WSKEY"), QStringLiteral("WPA2PSK,AES,otherkey9"));
    const QString recordFile = dir.path() + QStringLiteral("/record.csv");
    auto process = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--show-keys", "--record", recordFile});
    const Finished finished = waitFor(*process);
    // Exit 2 is the check-failed outcome, caused by the overridden readback.
    QCOMPARE(finished.exitCode, 2);
    QVERIFY(finished.out.contains(QLatin1String("AT+WSKEY=WPA2PSK,AES,pqvh2946")));
    // The tool may quote the module's whole answer or just its key field, so either form is
    // accepted, as long as both keys are visible.
    QVERIFY2(finished.err.contains(QStringLiteral("设定为 pqvh2946，模块为 WPA2PSK")
                                   + QStringLiteral(",AES,otherkey9"))
                 || finished.err.contains(QStringLiteral("设定为 pqvh2946，模块为 otherkey9")),
             qPrintable(finished.err));
    // --show-keys affects only the terminal. The record must still hold neither key.
    const QString record = recordLines(recordFile).join(QLatin1Char('\n'));
    QVERIFY2(!record.contains(QLatin1String("pqvh2946")) && !record.contains(QLatin1String("otherkey9")),
             qPrintable(record));
    // The module holds the key exactly as written, so the mismatch came from the readback alone.
    QCOMPARE(module.value(QStringLiteral("WSKEY")), QStringLiteral("WPA2PSK,AES,pqvh2946"));
}

// Two production lines append to one record file at the same moment.
void TestCommandLine::twoRunsShareOneRecordFile()
{
    WorkDir dir;
    SimulatedModule first, second;
    QVERIFY(first.start() && second.start());
    const QString recordFile = dir.path() + QStringLiteral("/shared.csv");
    // Both tools start before either is waited for, so their runs overlap and both append to the
    // same file at the same time.
    auto one = startTool(dir.path(), {"--port", first.portName(), "--profile", "defaultAP", "--record", recordFile,
                                      "--poll", "20"});
    auto two = startTool(dir.path(), {"--port", second.portName(), "--profile", "defaultSTA", "--record",
                                      recordFile, "--poll", "20"});
    QCOMPARE(waitFor(*one).exitCode, 0);
    QCOMPARE(waitFor(*two).exitCode, 0);
    QStringList lines = recordLines(recordFile);
    // One header and two records: the header must not be written twice, even though both runs
    // started together.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.takeFirst(), recordHeader());
    const QString records = lines.join(QLatin1Char('\n')); // in either order
    // Neither run gives --device, so both records name the default device type. The order of the
    // two lines is not fixed.
    QVERIFY(records.contains(first.portName() + QStringLiteral(",环境参数测试仪,defaultAP,AP,LPAK-3530,passed,")));
    QVERIFY(records.contains(second.portName() + QStringLiteral(",环境参数测试仪,defaultSTA,STA,lotn,passed,")));
}

// Qt's own window options are not the command line's.
void TestCommandLine::windowStartsWithoutOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"};
    QTest::newRow("--style=") << QStringList{"--style=fusion", "-reverse"};
}

void TestCommandLine::windowStartsWithoutOptions()
{
    QFETCH(QStringList, arguments);
    WorkDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform already set in the environment is kept. Otherwise offscreen lets the window start
    // without a display.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WIFICONFIG_PATH), arguments);
    QVERIFY(process.waitForStarted());
    // A process still running after 1.5 s is taken as sitting in the window's event loop. A
    // command-line run with these arguments would have exited.
    QTest::qWait(1500);
    QCOMPARE(process.state(), QProcess::Running); // the window's event loop, waiting for a person
    // The window never exits by itself, so it is terminated and must end within 5 s.
    process.terminate();
    QVERIFY(process.waitForFinished(5000));
}

// No options and no display (a shell over ssh): the program says how to
// start either way, instead of Qt aborting with its plugin text.
void TestCommandLine::noDisplaySaysHowToStart()
{
    WorkDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // All three variables are removed so Qt finds no display and no forced platform. The tool must
    // notice this itself.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WIFICONFIG_PATH), QStringList());
    const Finished finished = waitFor(process, 20000);
    QCOMPARE(finished.exitCode, 64); // a status of its own, not an abort
    QVERIFY2(finished.err.contains(QLatin1String("no display")) && finished.err.contains(QLatin1String("xvfb-run"))
                 && finished.err.contains(QLatin1String("--port PORT --profile PROFILE")),
             qPrintable(finished.err));
    // Text from Qt's platform plugin failure would mean Qt aborted before the tool could speak.
    QVERIFY2(!finished.err.contains(QLatin1String("plugin")), qPrintable(finished.err));
}

// A record whose last line lost its line end (a writer that died, an edit):
// the next line is not glued to it.
void TestCommandLine::recordWithoutItsLastLineEnd()
{
    WorkDir dir;
    SimulatedModule module;
    QVERIFY(module.start());
    const QString recordFile = dir.path() + QStringLiteral("/record.csv");
    // The cut line is a complete record without its line end. The header before it ends in CR LF.
    const QByteArray cut = "2026-01-01T08:00:00Z,/dev/ttyUSB0,环境参数测试仪,defaultSTA,STA,lotn,passed,7.3,,";
    {
        QFile file(recordFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recordHeader().toUtf8() + "\r\n" + cut);
    }
    auto process = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--poll", "20",
                                          "--record", recordFile});
    QCOMPARE(waitFor(*process).exitCode, 0);
    const QStringList lines = recordLines(recordFile);
    // Three lines: the header, the cut line kept intact, and the new record on a line of its own.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QString::fromUtf8(cut));
    QCOMPARE(recordFields(lines.at(2)).value(Port), module.portName());
    QCOMPARE(recordFields(lines.at(2)).value(Outcome), QStringLiteral("passed"));
}

// A user outside the group that owns the port: the usual first problem on
// Linux. Run as "nobody" on a pseudo-terminal only its owner may open.
void TestCommandLine::portWithoutPermission()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // Switching to another user needs root, so the test is skipped elsewhere.
    if (::geteuid() != 0 || setpriv.isEmpty())
        QSKIP("needs root and setpriv to run the tool as another user");
    QTemporaryDir programDir; // a copy that "nobody" may run, wherever the build is
    QVERIFY(programDir.isValid());
    // The temporary directory is opened up so that other users may enter it and run the copy
    // placed in it.
    QFile::setPermissions(programDir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                 | QFileDevice::ReadOther | QFileDevice::ExeOther);
    const QString program = programDir.filePath(QStringLiteral("wificonfig"));
    QVERIFY(QFile::copy(QStringLiteral(WIFICONFIG_PATH), program));
    SimulatedModule module;
    QVERIFY(module.start());
    // The port becomes readable and writable by its owner only. The user the tool runs as below
    // has no other way in.
    QFile::setPermissions(module.portName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QProcess process;
    process.setWorkingDirectory(programDir.path());
    // The sanitizers' options name files that user may not read; leaks are
    // checked in the other runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LSAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // setpriv sets the real and effective user and group and clears the supplementary groups, so
    // no group membership can grant access to the port.
    process.start(setpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", program, "--port",
                            module.portName(), "--profile", "defaultSTA"});
    const Finished finished = waitFor(process);
    // Exit 4 is the same status that a port which cannot be opened gives in run_data.
    QCOMPARE(finished.exitCode, 4);
    // The reason and its remedy go with the outcome, on standard error.
    QVERIFY2(finished.err.contains(QStringLiteral("无法打开串口 ") + module.portName())
                 && finished.err.contains(QLatin1String("dialout")),
             qPrintable(finished.out + finished.err));
    // The failed open must leave the module untouched.
    QVERIFY(module.received().isEmpty());
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
