// The conversation controller and the access-point sequence, through a real
// pseudo-terminal: the command-mode handshake, the start of a run, answers,
// retries, failures and the restart hand-over.

#include "mainwindowprobe.h"
#include "pseudoterminal.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

class TestController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void promptIsAnsweredInEveryState_data();
    void promptIsAnsweredInEveryState();
    void idleAnswersAreOnlyLogged();
    void commandModeWritesEscape();
    void firstCommand_data();
    void firstCommand();
    void accessPointSequence_data();
    void accessPointSequence();
    void unknownStepsSendNothing();
    void acceptanceAndRejectionInOneBatch();
    void switchingMidRun_data();
    void switchingMidRun();
    void lineBreakInAFieldStopsTheRun();
    void commandModeAbandonsACheck();

private:
    void startWindow(const QByteArray &settings = QByteArray());
    QByteArray wire(int waitMs = 100);

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<PseudoTerminal> line;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
    QByteArray fromTool;
};

void TestController::init()
{
    dir = std::make_unique<WorkDir>();
    line = std::make_unique<PseudoTerminal>();
    QVERIFY(line->open());
    fromTool.clear();
    connect(line.get(), &PseudoTerminal::received, this, [this](const QByteArray &bytes) { fromTool += bytes; });
}

// The window reads settings.ini as it is built.
void TestController::startWindow(const QByteArray &settings)
{
    if (!settings.isNull())
        dir->writeSettings(settings);
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    openPort(*window, line->slavePath());
}

void TestController::cleanup()
{
    probe.reset();
    window.reset();
    line.reset();
    dir.reset();
}

QByteArray TestController::wire(int waitMs)
{
    QTest::qWait(waitMs);
    return std::exchange(fromTool, QByteArray());
}

void TestController::promptIsAnsweredInEveryState_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("batch");
    QTest::newRow("idle") << 0 << 0 << QByteArray("a");
    QTest::newRow("idle, longer batch") << 0 << 0 << QByteArray("abc");
    QTest::newRow("configuring") << 4 << 0 << QByteArray("a");
    QTest::newRow("stopped") << 1 << 0 << QByteArray("a");
    QTest::newRow("check passed") << 9 << 1 << QByteArray("a");
}

void TestController::promptIsAnsweredInEveryState()
{
    startWindow();
    QFETCH(int, step);
    QFETCH(int, mode);
    QFETCH(QByteArray, batch);
    probe->setConfigStep(step);
    probe->setCheckMode(mode);
    probe->serialRecv(batch);
    QCOMPARE(wire(), QByteArray("a"));
    QCOMPARE(transcriptText(*window), QString("RECV:" + batch));
    QCOMPARE(probe->configStep(), step + mode); // a passed check counts the batch
}

void TestController::idleAnswersAreOnlyLogged()
{
    startWindow();
    probe->serialRecv("+ok\r\n\r\n");
    probe->serialRecv("+ERR=-2\r\n\r\n");
    QVERIFY(wire().isEmpty());
    QCOMPARE(probe->configStep(), 0);
    QCOMPARE(probe->errCount(), 0);
    QCOMPARE(transcriptText(*window).count(QLatin1String("RECV:")), 2);
}

void TestController::commandModeWritesEscape()
{
    startWindow();
    probe->setConfigStep(5);
    probe->setCheckMode(1);
    probe->setErrCount(2);
    click(*window, "pushButton_commandMode");
    QCOMPARE(wire(), QByteArray("+++"));
    QCOMPARE(probe->configStep(), 0);
    QCOMPARE(probe->checkMode(), 1);
    QCOMPARE(probe->errCount(), 2);
    QVERIFY(transcriptLines(*window).isEmpty());
}

void TestController::firstCommand_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("baudRate");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("step");
    QTest::newRow("tester, AP") << 0 << 0 << "9600" << QByteArray("AT+WMODE=AP\r\n") << 2;
    QTest::newRow("HKT-330, AP") << 1 << 0 << "115200" << QByteArray("AT+E=off\r\n") << 1;
    QTest::newRow("USR-W610, AP") << 2 << 0 << "57600" << QByteArray("AT+WMODE=AP\r\n") << 2;
    QTest::newRow("tester, STA") << 0 << 1 << "9600" << QByteArray("AT+WMODE=STA\r\n") << 2;
    QTest::newRow("HKT-330, STA") << 1 << 1 << "115200" << QByteArray("AT+E=off\r\n") << 1;
    QTest::newRow("USR-W610, STA") << 2 << 1 << "57600" << QByteArray("AT+WMODE=STA\r\n") << 2;
}

void TestController::firstCommand()
{
    startWindow();
    QFETCH(int, device);
    QFETCH(int, page);
    QFETCH(QString, baudRate);
    QFETCH(QByteArray, command);
    QFETCH(int, step);
    MainWindowForm &form = probe->form();
    form.lineEdit_BaudRate->setText(QStringLiteral("57600")); // as a profile would
    form.comboBox_devType->setCurrentIndex(device);
    form.tabWidget_WIFIMode->setCurrentIndex(page);
    probe->setCheckMode(1);

    click(*window, "pushButton_confirm");
    QCOMPARE(form.lineEdit_BaudRate->text(), baudRate);
    QCOMPARE(wire(), command);
    QCOMPARE(probe->configStep(), step);
    QCOMPARE(probe->checkMode(), 0);
}

void TestController::accessPointSequence_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QStringList>("commands");
    const QStringList tail{"AT+NETP=UDP,SERVER,8899,10.0.0.9", "AT+LANN=192.168.4.1,255.255.255.0",
                           "AT+WAP=11BGN,中文网络,CH6", "AT+WAKEY=WPA2PSK,AES,", "AT+Z"};
    QTest::newRow("tester") << 0 << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + tail;
    QTest::newRow("HKT-330") << 1 << QStringList{"AT+E=off", "AT+WMODE=AP", "AT+UARTTE=20"} + tail;
    QTest::newRow("USR-W610") << 2 << QStringList{"AT+WMODE=AP", "AT+UART=57600,8,1,NONE,NFC", "AT+UARTFT=20"} + tail;
}

// Each "+ok" sends the next command at once; step 9's answer starts the restart.
void TestController::accessPointSequence()
{
    QFETCH(int, device);
    QFETCH(QStringList, commands);
    startWindow("[customAP]\nWifiName=中文网络\nWifiPassword=\nIpAddress=192.168.4.1\nBaudRate=57600\n"
                "NetIP=10.0.0.9\n");
    click(*window, "pushButton_customAP");
    probe->form().comboBox_ProtocolType->setCurrentIndex(1);
    probe->form().comboBox_devType->setCurrentIndex(device);

    click(*window, "pushButton_confirm");
    for (int i = 1; i < commands.size(); ++i)
        probe->serialRecv("+ok\r\n\r\n");
    QStringList sent = QString::fromUtf8(wire()).split(QStringLiteral("\r\n"));
    QCOMPARE(sent.takeLast(), QString()); // every command ends with CR LF
    QCOMPARE(sent, commands);
    QCOMPARE(sentCommands(*window), commands);
    QCOMPARE(probe->configStep(), 9);
}

void TestController::unknownStepsSendNothing()
{
    startWindow();
    for (int step : {0, 11, -1}) {
        probe->apConfigStep(step);
        probe->apConfigStepW610(step);
    }
    QVERIFY(wire().isEmpty());
    QVERIFY(transcriptLines(*window).isEmpty());

    // The USR-W610 re-enters command mode inside its sequence.
    probe->apConfigStepW610(1);
    QCOMPARE(wire(), QByteArray("+++"));
    QCOMPARE(transcriptEntries(*window), QStringList{"SEND:+++"});
    probe->apConfigStep(1);
    QCOMPARE(wire(), QByteArray("AT+E=off\r\n"));
}

// Two answers gathered in one poll: the run advances, then the new step is
// counted as rejected and sent once more.
void TestController::acceptanceAndRejectionInOneBatch()
{
    startWindow();
    click(*window, "pushButton_defaultAP_Cfg");
    click(*window, "pushButton_confirm");
    probe->serialRecv("+ok\r\n\r\n");
    probe->serialRecv("+ok\r\n\r\n");
    QCOMPARE(probe->configStep(), 4);
    wire();

    QElapsedTimer clock;
    clock.start();
    probe->serialRecv("+ok\r\n\r\n+ERR=-4\r\n\r\n");
    QVERIFY(clock.elapsed() >= 500);
    QCOMPARE(probe->configStep(), 5);
    QCOMPARE(probe->errCount(), 1);
    QCOMPARE(wire(), QByteArray("AT+NETP=TCP,SERVER,8899,10.10.100.254\r\n").repeated(2));
}

void TestController::switchingMidRun_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("next");
    QTest::newRow("to station") << 1 << 0 << QByteArray("AT+WANN=DHCP\r\n");
    QTest::newRow("to USR-W610") << 0 << 2 << QByteArray("AT+LANN=10.10.100.254,255.255.255.0\r\n");
}

void TestController::switchingMidRun()
{
    startWindow();
    QFETCH(int, page);
    QFETCH(int, device);
    QFETCH(QByteArray, next);
    click(*window, "pushButton_defaultAP_Cfg");
    click(*window, "pushButton_confirm");
    for (int i = 0; i < 3; ++i)
        probe->serialRecv("+ok");
    QCOMPARE(probe->configStep(), 5);
    wire();
    probe->form().groupBox_3->setEnabled(true); // as a custom profile leaves it
    probe->form().tabWidget_WIFIMode->setCurrentIndex(page);
    probe->form().comboBox_devType->setCurrentIndex(device);
    probe->serialRecv("+ok");
    QCOMPARE(wire(), next);
}

// A "\n" escape in settings.ini would put a second command on the wire.
void TestController::lineBreakInAFieldStopsTheRun()
{
    startWindow("[customAP]\nWifiName=lab\\nAT+Z\n");
    click(*window, "pushButton_customAP");
    QCOMPARE(probe->form().lineEdit_WifiName_AP->text(), QStringLiteral("lab\nAT+Z"));
    click(*window, "pushButton_confirm");
    for (int i = 0; i < 4; ++i)
        probe->serialRecv("+ok");
    wire();

    ModalCatcher boxes;
    probe->serialRecv("+ok"); // the answer that would send AT+WAP
    QCOMPARE(boxes.texts, QStringList{"设置失败"});
    QVERIFY(wire().isEmpty());
    QVERIFY(!transcriptText(*window).contains(QLatin1String("AT+WAP")));
    QCOMPARE(probe->configStep(), 1);
    QCOMPARE(probe->checkMode(), 0);
    QCOMPARE(probe->errCount(), 0);
}

void TestController::commandModeAbandonsACheck()
{
    startWindow();
    probe->setCheckMode(1);
    probe->setConfigStep(5);
    click(*window, "pushButton_commandMode");
    probe->serialRecv("+ok=DHCP");
    QCOMPARE(probe->configStep(), 0);
    QVERIFY(!QApplication::activeModalWidget());
    wire();
    click(*window, "pushButton_confirm");
    QCOMPARE(probe->checkMode(), 0);
    QCOMPARE(wire(), QByteArray("AT+WMODE=STA\r\n"));
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"
