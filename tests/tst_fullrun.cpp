// Complete runs against the simulated module over a real pseudo-terminal:
// configure, restart, read back. Each row is its own ctest, so that they run
// in parallel.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

// Each data row is one complete run through the window: it picks a profile and device, clicks the
// auto-confirm button and waits for the run to end. It then checks the modal boxes, the
// transcript, the status bar, what the simulated module received and now holds, the files left in
// the work directory, and the timing of the restart.
class TestFullRun : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
};

namespace {

// Every AP row appends these after its device-specific prefix, so AT+Z is always the last
// configuration command before the read-back queries.
const QStringList factoryApCommands{
    "AT+NETP=TCP,SERVER,8899,10.10.100.254", "AT+LANN=10.10.100.254,255.255.255.0", "AT+WAP=11BGN,LPAK-3530,CH6",
    "AT+WAKEY=WPA2PSK,AES,WQZR5173", "AT+Z"};
const QStringList factoryStaCommands{"AT+NETP=TCP,SERVER,8899,10.10.100.254", "AT+WANN=DHCP", "AT+WSSSID=lotn",
                                     "AT+WSKEY=WPA2PSK,AES,pqvh2946", "AT+Z"};
// Device 2 rows expect only mid(3) of these lists: AT+WAP, AT+WAKEY and AT+WMODE for AP, or
// AT+WSSSID, AT+WSKEY and AT+WMODE for STA.
const QStringList apQueries{"AT+UARTTE", "AT+NETP", "AT+LANN", "AT+WAP", "AT+WAKEY", "AT+WMODE"};
const QStringList staQueries{"AT+UARTTE", "AT+NETP", "AT+WANN", "AT+WSSSID", "AT+WSKEY", "AT+WMODE"};

// The moments of the restart hand-over, in ms, as the tool wrote them.
struct RestartTimes
{
    // Each moment is taken once, and only after the one before it. Any "+++" sent before AT+Z is
    // ignored because restartSent is still -1, so escape is the first escape after the restart.
    // The lambda captures this, so the object must keep its address for as long as the window can
    // emit.
    explicit RestartTimes(MainWindow &window)
    {
        clock.start();
        QObject::connect(&window, &MainWindow::bytesSentToModule, &window, [this](const QByteArray &bytes) {
            if (bytes == "AT+Z\r\n")
                restartSent = clock.elapsed();
            else if (restartSent >= 0 && escape < 0 && bytes == "+++")
                escape = clock.elapsed();
            else if (escape >= 0 && firstQuery < 0 && bytes.startsWith("AT+"))
                firstQuery = clock.elapsed();
        });
    }
    QElapsedTimer clock;
    // A moment that never came stays at -1, which makes the differences computed in run() fall
    // below their lower bounds.
    qint64 restartSent = -1;
    qint64 escape = -1;
    qint64 firstQuery = -1;
};

// "baud=9600 chunk=16 delay=250 split=5/300 echo poll=20": how the simulated
// module's line behaves in a row, and how often the window reads it.
void setUpLine(SimulatedModule &module, MainWindowProbe &probe, const QString &spec)
{
    // Only the keys present in spec change anything; unknown names are skipped. An empty spec, as
    // most rows give, leaves the timing at its defaults and still passes it to setLineTiming.
    SimulatedModule::LineTiming timing;
    for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString name = item.section(QLatin1Char('='), 0, 0);
        // section(…, 1) keeps everything after the first '='. For a bare flag such as "echo" the
        // value is empty.
        const QString value = item.section(QLatin1Char('='), 1);
        if (name == QLatin1String("baud"))
            timing.baud = value.toInt();
        else if (name == QLatin1String("chunk"))
            timing.chunkMs = value.toInt();
        else if (name == QLatin1String("delay"))
            timing.answerDelayMs = value.toInt();
        else if (name == QLatin1String("split"))
            module.setSplitAnswers(value.section(QLatin1Char('/'), 0, 0).toInt(),
                                   value.section(QLatin1Char('/'), 1).toInt());
        else if (name == QLatin1String("echo"))
            module.setEcho(true);
        else if (name == QLatin1String("poll"))
            probe.recvTimer().start(value.toInt());
    }
    module.setLineTiming(timing);
}

} // namespace

// commands and queries are expected in this exact order. run() compares commands + queries against
// both the module's log and the window's sent list.
void TestFullRun::run_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("staticAddress");
    QTest::addColumn<QString>("queryOverride"); // NAME=values the module answers instead
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("queries");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("outcome"); // the transcript's last line and the status bar
    const QString passed = QStringLiteral("配置完成，确认通过");

    // A null array gives the fixture no settings file, so the final directory check expects
    // nothing at all. Only sta-static expects settings.ini.
    const QByteArray none;
    QTest::newRow("ap-tester") << none << "pushButton_defaultAP_Cfg" << 0 << false << QString()
                               << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryApCommands
                               << apQueries << QStringList() << QString() << passed;
    // Device 1 rows begin with AT+E=off, send no AT+UART, and still use AT+UARTTE.
    QTest::newRow("ap-hkt330") << none << "pushButton_defaultAP_Cfg" << 1 << false << QString()
                               << QStringList{"AT+E=off", "AT+WMODE=AP", "AT+UARTTE=20"} + factoryApCommands << apQueries
                               << QStringList() << QString() << passed;
    // Device 2 rows send AT+UARTFT instead of AT+UARTTE, and their read-back starts at the fourth
    // query.
    QTest::newRow("ap-w610") << none << "pushButton_defaultAP_Cfg" << 2 << false << QString()
                             << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTFT=20"} + factoryApCommands
                             << QStringList(apQueries.mid(3)) << QStringList() << QString() << passed;
    QTest::newRow("sta-tester") << none << "pushButton_defaultSTA_Cfg" << 0 << false << QString()
                                << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
                                << staQueries << QStringList() << QString() << passed;
    QTest::newRow("sta-hkt330") << none << "pushButton_defaultSTA_Cfg" << 1 << false << QString()
                                << QStringList{"AT+E=off", "AT+WMODE=STA", "AT+UARTTE=20"} + factoryStaCommands
                                << staQueries << QStringList() << QString() << passed;
    QTest::newRow("sta-w610") << none << "pushButton_defaultSTA_Cfg" << 2 << false << QString()
                              << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTFT=20"} + factoryStaCommands
                              << QStringList(staQueries.mid(3)) << QStringList() << QString() << passed;
    QTest::newRow("sta-static") << QByteArray("[customSTA]\nWifiName=中文网络\nWifiPassword=密钥123\n"
                                              "IpAddress=192.168.1.50\nGateWay=192.168.1.1\nBaudRate=57600\n")
                                << "pushButton_customSTA" << 2 << true << QString()
                                << QStringList{"AT+WMODE=STA", "AT+UART=57600,8,1,NONE,NFC", "AT+UARTFT=20",
                                               "AT+NETP=TCP,SERVER,8899,10.10.100.254",
                                               "AT+WANN=STATIC,192.168.1.50,255.255.255.0,192.168.1.1",
                                               "AT+WSSSID=中文网络", "AT+WSKEY=WPA2PSK,AES,密钥123", "AT+Z"}
                                << QStringList(staQueries.mid(3)) << QStringList() << QString() << passed;
    const QString paced("baud=9600 chunk=16");
    QTest::newRow("sta-paced") << none << "pushButton_defaultSTA_Cfg" << 0 << false << QString()
                               << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
                               << staQueries << QStringList() << paced << passed;
    // Appending to paced gives "baud=9600 chunk=16 delay=230".
    QTest::newRow("ap-paced-late") << none << "pushButton_defaultAP_Cfg" << 1 << false << QString()
                                   << QStringList{"AT+E=off", "AT+WMODE=AP", "AT+UARTTE=20"} + factoryApCommands
                                   << apQueries << QStringList() << paced + " delay=230" << passed;
    QTest::newRow("ap-slow") << none << "pushButton_defaultAP_Cfg" << 2 << false << QString()
                             << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTFT=20"} + factoryApCommands
                             << QStringList(apQueries.mid(3)) << QStringList() << "delay=300" << passed;
    QTest::newRow("sta-echo-split") << none << "pushButton_defaultSTA_Cfg" << 0 << false << QString()
                                    << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
                                    << staQueries << QStringList() << paced + " echo split=9/300" << passed;
    // Answers come in pieces, with pauses inside a line longer than a fast
    // poll: whatever the poll period, an answer is judged once its line ended.
    for (const int poll : {20, 100}) {
        // Together with the row below, this loop adds four rows, for example "sta-paced32-poll20"
        // and "ap-split-poll100".
        QTest::addRow("sta-paced32-poll%d", poll)
            << none << "pushButton_defaultSTA_Cfg" << 0 << false << QString()
            << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
            << staQueries << QStringList() << QStringLiteral("baud=9600 chunk=32 poll=%1").arg(poll) << passed;
        QTest::addRow("ap-split-poll%d", poll)
            << none << "pushButton_defaultAP_Cfg" << 0 << false << QString()
            << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryApCommands
            << apQueries << QStringList() << QStringLiteral("split=2/300 poll=%1").arg(poll) << passed;
    }
    QTest::newRow("sta-paced16-poll20")
        << none << "pushButton_defaultSTA_Cfg" << 0 << false << QString()
        << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
        << staQueries << QStringList() << "baud=9600 chunk=16 poll=20" << passed;
    // run() splits the override at its first '=' into the query name WAP and its answer. The check
    // stops at the mismatch, so only the first four queries go out, and exactly one box is
    // expected.
    QTest::newRow("ap-mismatch") << none << "pushButton_defaultAP_Cfg" << 0 << false << "WAP=11BGN,OtherName,CH6"
                                 << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryApCommands
                                 << QStringList(apQueries.mid(0, 4)) << QStringList{"配置确认失败"} << QString() << "配置确认失败：查询 AT+WAP，AP WIFI名称：设定为 LPAK-3530，模块为 OtherName";
    // A module that took every command but kept its role: it keeps the
    // station's settings too, and only its role tells.
    QTest::newRow("sta-kept-its-role") << none << "pushButton_defaultSTA_Cfg" << 0 << false << "WMODE=AP"
                                       << QStringList{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + factoryStaCommands
                                       << staQueries << QStringList{"配置确认失败"} << QString()
                                       << "配置确认失败：查询 AT+WMODE，工作模式：设定为 STA，模块为 AP";
}

void TestFullRun::run()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, profile);
    QFETCH(int, device);
    QFETCH(bool, staticAddress);
    QFETCH(QString, queryOverride);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, queries);
    QFETCH(QStringList, messages);
    QFETCH(QString, line);
    QFETCH(QString, outcome);

    // The fixture owns the window, the module and the work directory, so the window reference and
    // the probe must not outlive it.
    ModuleFixture fixture(settings);
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    // The line is set up before any click, so the handshake is already paced and split like the
    // rest of the run.
    setUpLine(fixture.module, probe, line);
    if (!queryOverride.isEmpty())
        fixture.module.overrideQuery(queryOverride.section(QLatin1Char('='), 0, 0),
                                     queryOverride.section(QLatin1Char('='), 1));
    click(window, qPrintable(profile));
    // The device and the addressing are chosen after the profile's button has been clicked.
    probe.form().comboBox_devType->setCurrentIndex(device);
    if (staticAddress)
        probe.form().comboBox_STA_type->setCurrentIndex(1);
    // This is constructed only after the profile is chosen and before the confirm click, so only
    // this run's own bytes are timed.
    RestartTimes restart(window);
    ModalCatcher boxes;

    click(window, "pushButton_confirm_auto");
    // The run counts as finished when either a box appears (the failing rows) or checkMode is 1
    // and configStep has reached 9. The 30 s limit leaves room for the 4000 ms restart, the 1500
    // ms settle and slow lines.
    const auto finished = [&] { return !boxes.texts.isEmpty() || (probe.checkMode() == 1 && probe.configStep() >= 9); };
    QTRY_VERIFY_WITH_TIMEOUT(finished(), 30000);
    // Any command sent late in this extra wait would make the exact command comparisons below
    // fail.
    QTest::qWait(700); // one more poll: nothing further may go out

    QCOMPARE(boxes.texts, messages);
    // A fast poll may read an answer's last line ends after the outcome line.
    QStringList entries = transcriptEntries(window);
    // At least one entry is always kept. For example, [..., outcome, "RECV:", ""] is trimmed until
    // the outcome is last.
    while (entries.size() > 1 && (entries.last().isEmpty() || entries.last() == QLatin1String("RECV:")))
        entries.removeLast();
    QCOMPARE(entries.last(), outcome);
    QCOMPARE(probe.form().statusBar->currentMessage(), outcome);
    // The expected lists hold only AT commands, so neither list may contain extras or repeats. On
    // a failing row, nothing may follow the query that failed.
    QCOMPARE(fixture.module.commands(), commands + queries);
    QCOMPARE(sentCommands(window), commands + queries);
    QVERIFY(transcriptEntries(window).contains(QStringLiteral("等待重启")));
    // A passing run leaves configStep at 9. A failed check resets it to 1 and checkMode to 0.
    if (messages.isEmpty()) {
        QCOMPARE(probe.configStep(), 9); // past the last query
    } else {
        QCOMPARE(probe.configStep(), 1);
        QCOMPARE(probe.checkMode(), 0);
    }

    // The module holds what the form sent.
    for (const QString &command : commands) {
        // For each command that sets a value, the name after "AT+" and the text after the first
        // '=' must match what the module stores. For example, "AT+WANN=DHCP" gives the name WANN
        // and the value DHCP. AT+Z has no '=' and is skipped. The query overrides change only the
        // answers, so the failing rows must pass this check too.
        if (command.contains(QLatin1Char('=')))
            QCOMPARE(fixture.module.value(command.mid(3).section(QLatin1Char('='), 0, 0)),
                     command.section(QLatin1Char('='), 1));
    }

    // Nothing is written but the transcript and the port.
    QCOMPARE(QDir(fixture.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             settings.isNull() ? QStringList() : QStringList{"settings.ini"});

    // The module gets its 4000 ms to restart after AT+Z, then 1500 ms after
    // "+++" before the first query; the upper bounds allow a poll, a slow
    // answer and a loaded machine.
    const qint64 untilEscape = restart.escape - restart.restartSent;
    // A missing moment leaves a field at -1 and makes one of these differences negative, for
    // example escape -1 minus restartSent 9000.
    const qint64 untilCheck = restart.firstQuery - restart.escape;
    // The escape must come between 4000 and 6999 ms after AT+Z, and the first query between 1500
    // and 3499 ms after the escape. For example, 4600 and 1800 pass, while 3990 fails.
    QVERIFY2(untilEscape >= 4000 && untilEscape < 4000 + 3000, qPrintable(QString::number(untilEscape)));
    QVERIFY2(untilCheck >= 1500 && untilCheck < 1500 + 2000, qPrintable(QString::number(untilCheck)));
}

QTEST_MAIN(TestFullRun)
#include "tst_fullrun.moc"
