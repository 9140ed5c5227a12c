// The conversation controller and the access-point sequence, through a real
// pseudo-terminal: the command-mode handshake, the start of a run, answers,
// retries, failures and the restart hand-over.

#include "mainwindowprobe.h"
#include "testsupport.h"
#include "timing.h"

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
    void profileDuringARunEndsIt();
    void acceptanceAndRejectionInOneBatch();
    void switchingMidRun_data();
    void switchingMidRun();
    void lineBreakInAFieldStopsTheRun();
    void commandModeAbandonsACheck();
    void newRunStartsWithNoRejections();
    void acceptanceDuringTheResendWait();
    void stoppedMeansStopped_data();
    void stoppedMeansStopped();

private:
    std::unique_ptr<LineFixture> fx;
};

void TestController::init()
{
    fx = std::make_unique<LineFixture>();
    QVERIFY(fx->line.isOpen());
}

void TestController::cleanup()
{
    fx.reset();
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
    QTest::newRow("after the line end of the last answer") << 4 << 0 << QByteArray("\r\na");
}

void TestController::promptIsAnsweredInEveryState()
{
    fx->startWindow();
    QFETCH(int, step);
    QFETCH(int, mode);
    QFETCH(QByteArray, batch);
    fx->probe->setConfigStep(step);
    fx->probe->setCheckMode(mode);
    fx->probe->serialRecv(batch);
    QCOMPARE(fx->wire(), QByteArray("a"));
    // The transcript shows the batch without the line ends around it.
    QCOMPARE(transcriptText(*fx->window), QString::fromUtf8("RECV:" + batch.trimmed()));
    QCOMPARE(fx->probe->configStep(), step); // the prompt is no answer
}

void TestController::idleAnswersAreOnlyLogged()
{
    fx->startWindow();
    fx->probe->serialRecv("+ok\r\n\r\n");
    fx->probe->serialRecv("+ERR=-2\r\n\r\n");
    QVERIFY(fx->wire().isEmpty());
    QCOMPARE(fx->probe->configStep(), 0);
    QCOMPARE(fx->probe->errCount(), 0);
    QCOMPARE(transcriptText(*fx->window).count(QLatin1String("RECV:")), 2);
}

void TestController::commandModeWritesEscape()
{
    fx->startWindow();
    click(*fx->window, "pushButton_commandMode");
    QCOMPARE(fx->wire(), QByteArray("+++"));
    QCOMPARE(fx->probe->configStep(), 0);
    QVERIFY(transcriptLines(*fx->window).isEmpty());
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
    fx->startWindow();
    QFETCH(int, device);
    QFETCH(int, page);
    QFETCH(QString, baudRate);
    QFETCH(QByteArray, command);
    QFETCH(int, step);
    click(*fx->window, page == 0 ? "pushButton_customAP" : "pushButton_customSTA");
    MainWindowForm &form = fx->probe->form();
    form.lineEdit_BaudRate->setText(QStringLiteral("57600")); // as a profile would
    form.comboBox_devType->setCurrentIndex(device);
    form.tabWidget_WIFIMode->setCurrentIndex(page);
    fx->probe->setCheckMode(1);

    click(*fx->window, "pushButton_confirm");
    QCOMPARE(form.lineEdit_BaudRate->text(), baudRate);
    QCOMPARE(fx->wire(), command);
    QCOMPARE(fx->probe->configStep(), step);
    QCOMPARE(fx->probe->checkMode(), 0);
}

void TestController::accessPointSequence_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QStringList>("commands");
    const QStringList tail{"AT+NETP=UDP,SERVER,8899,10.0.0.9", "AT+LANN=192.168.4.1,255.255.255.0",
                           "AT+WAP=11BGN,中文网络,CH6", "AT+WAKEY=WPA2PSK,AES,密钥abc", "AT+Z"};
    QTest::newRow("tester") << 0 << QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + tail;
    QTest::newRow("HKT-330") << 1 << QStringList{"AT+E=off", "AT+WMODE=AP", "AT+UARTTE=20"} + tail;
    QTest::newRow("USR-W610") << 2 << QStringList{"AT+WMODE=AP", "AT+UART=57600,8,1,NONE,NFC", "AT+UARTFT=20"} + tail;
}

// Each "+ok" sends the next command at once; step 9's answer starts the restart.
void TestController::accessPointSequence()
{
    QFETCH(int, device);
    QFETCH(QStringList, commands);
    fx->startWindow("[customAP]\nWifiName=中文网络\nWifiPassword=密钥abc\nIpAddress=192.168.4.1\nBaudRate=57600\n"
                "NetIP=10.0.0.9\n");
    click(*fx->window, "pushButton_customAP");
    fx->probe->form().comboBox_ProtocolType->setCurrentIndex(1);
    fx->probe->form().comboBox_devType->setCurrentIndex(device);

    click(*fx->window, "pushButton_confirm");
    for (int i = 1; i < commands.size(); ++i)
        fx->probe->serialRecv("+ok\r\n\r\n");
    QStringList sent = QString::fromUtf8(fx->wire()).split(QStringLiteral("\r\n"));
    QCOMPARE(sent.takeLast(), QString()); // every command ends with CR LF
    QCOMPARE(sent, commands);
    QCOMPARE(sentCommands(*fx->window), commands);
    QCOMPARE(fx->probe->configStep(), 9);
}

void TestController::unknownStepsSendNothing()
{
    fx->startWindow();
    for (int step : {0, 11, -1}) {
        fx->probe->apConfigStep(step);
        fx->probe->apConfigStepW610(step);
    }
    QVERIFY(fx->wire().isEmpty());
    QVERIFY(transcriptLines(*fx->window).isEmpty());

    // The USR-W610 re-enters command mode inside its sequence.
    fx->probe->apConfigStepW610(1);
    QCOMPARE(fx->wire(), QByteArray("+++"));
    QCOMPARE(transcriptEntries(*fx->window), QStringList{"SEND:+++"});
    fx->probe->apConfigStep(1);
    QCOMPARE(fx->wire(), QByteArray("AT+E=off\r\n"));
}

// Two answers gathered in one poll: the first answers the command; what came
// after it was sent before the next command went out and answers nothing.
void TestController::acceptanceAndRejectionInOneBatch()
{
    fx->startWindow();
    click(*fx->window, "pushButton_defaultAP_Cfg");
    click(*fx->window, "pushButton_confirm");
    fx->probe->serialRecv("+ok\r\n\r\n");
    fx->probe->serialRecv("+ok\r\n\r\n");
    QCOMPARE(fx->probe->configStep(), 4);
    fx->wire();

    fx->probe->serialRecv("+ok\r\n\r\n+ERR=-4\r\n\r\n");
    QCOMPARE(fx->probe->configStep(), 5);
    QCOMPARE(fx->probe->errCount(), 0);
    const QByteArray netp("AT+NETP=TCP,SERVER,8899,10.10.100.254\r\n");
    QCOMPARE(fx->wire(0), netp);
    QVERIFY(fx->wire(800).isEmpty()); // sent once
}

void TestController::switchingMidRun_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("device");
    QTest::addColumn<QByteArray>("next");
    // The run keeps the role and the device type it started with.
    QTest::newRow("to station") << 1 << 0 << QByteArray("AT+LANN=10.10.100.254,255.255.255.0\r\n");
    QTest::newRow("to HKT-330") << 0 << 1 << QByteArray("AT+LANN=10.10.100.254,255.255.255.0\r\n");
    QTest::newRow("to USR-W610, station") << 1 << 2 << QByteArray("AT+LANN=10.10.100.254,255.255.255.0\r\n");
}

void TestController::switchingMidRun()
{
    fx->startWindow();
    QFETCH(int, page);
    QFETCH(int, device);
    QFETCH(QByteArray, next);
    click(*fx->window, "pushButton_defaultAP_Cfg");
    click(*fx->window, "pushButton_confirm");
    for (int i = 0; i < 3; ++i)
        fx->probe->serialRecv("+ok\r\n");
    QCOMPARE(fx->probe->configStep(), 5);
    fx->wire();
    fx->probe->form().groupBox_3->setEnabled(true); // as a custom profile leaves it
    fx->probe->form().tabWidget_WIFIMode->setCurrentIndex(page);
    fx->probe->form().comboBox_devType->setCurrentIndex(device);
    fx->probe->serialRecv("+ok\r\n");
    QCOMPARE(fx->wire(), next);
}

// Another profile pressed during a run ends that run before it fills the
// form: nothing of either profile goes out afterwards until a new press.
void TestController::profileDuringARunEndsIt()
{
    fx->startWindow();
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    click(*fx->window, "pushButton_confirm");
    fx->probe->serialRecv("+ok\r\n");
    fx->probe->serialRecv("+ok\r\n");
    fx->wire();
    click(*fx->window, "pushButton_defaultAP_Cfg");
    QCOMPARE(transcriptEntries(*fx->window).last(), QStringLiteral("配置已中止"));
    QVERIFY(!fx->probe->conversation().isRunning());
    fx->probe->serialRecv("+ok\r\n"); // the answer to AT+UARTTE
    QVERIFY(fx->wire(700).isEmpty());
    QCOMPARE(fx->probe->form().tabWidget_WIFIMode->currentIndex(), 0);

    click(*fx->window, "pushButton_confirm");
    QCOMPARE(fx->wire(), QByteArray("AT+WMODE=AP\r\n"));
}

// A "\n" escape in settings.ini would put a second command on the wire. The
// value check refuses it before the run, and again when a field changed during
// the run is about to go out.
void TestController::lineBreakInAFieldStopsTheRun()
{
    fx->startWindow("[customAP]\nWifiName=lab\\nAT+Z\n");
    click(*fx->window, "pushButton_customAP");
    QCOMPARE(fx->probe->form().lineEdit_WifiName_AP->text(), QStringLiteral("lab\nAT+Z"));
    ModalCatcher boxes;
    click(*fx->window, "pushButton_confirm");
    QCOMPARE(boxes.texts, QStringList{"参数错误：AP WIFI名称不能含换行"});
    QVERIFY(fx->wire().isEmpty());

    fx->probe->form().lineEdit_WifiName_AP->setText(QStringLiteral("lab"));
    click(*fx->window, "pushButton_confirm");
    for (int i = 0; i < 4; ++i)
        fx->probe->serialRecv("+ok\r\n");
    fx->wire();
    fx->probe->form().lineEdit_WifiName_AP->setText(QStringLiteral("lab\nAT+Z"));
    boxes.texts.clear();
    fx->probe->serialRecv("+ok\r\n"); // the answer that would send AT+WAP
    QCOMPARE(boxes.texts, QStringList{"参数错误：AP WIFI名称不能含换行"});
    QVERIFY(fx->wire().isEmpty());
    QVERIFY(!transcriptText(*fx->window).contains(QLatin1String("SEND:AT+WAP")));
    QCOMPARE(transcriptEntries(*fx->window).last(), QStringLiteral("参数错误：AP WIFI名称不能含换行"));
    QCOMPARE(fx->probe->configStep(), 1);
    QCOMPARE(fx->probe->checkMode(), 0);
    QCOMPARE(fx->probe->errCount(), 0);
}

void TestController::commandModeAbandonsACheck()
{
    fx->startWindow();
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    fx->probe->setCheckMode(1);
    fx->probe->setConfigStep(5);
    click(*fx->window, "pushButton_commandMode");
    fx->probe->serialRecv("+ok=DHCP\r\n");
    QCOMPARE(fx->probe->configStep(), 0);
    QVERIFY(!QApplication::activeModalWidget());
    // The module answers the handshake; a run pressed before then would wait
    // for it, and one pressed before the module settled waits for that.
    fx->probe->serialRecv("a");
    fx->probe->serialRecv("+ok");
    fx->wire();
    click(*fx->window, "pushButton_confirm");
    QCOMPARE(fx->wire(Timing::commandModeSettleMs + 1000), QByteArray("AT+WMODE=STA\r\n"));
    QCOMPARE(fx->probe->checkMode(), 0);
}

// Rejections left over from an abandoned run do not count against the next.
void TestController::newRunStartsWithNoRejections()
{
    fx->startWindow();
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    click(*fx->window, "pushButton_confirm");
    fx->probe->setErrCount(2);
    click(*fx->window, "pushButton_confirm");
    fx->wire();
    ModalCatcher boxes;
    fx->probe->serialRecv("+ERR=-4\r\n");
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(fx->wire(700), QByteArray("AT+WMODE=STA\r\n"));
}

// A late "+ok" inside the 500 ms wait answers no command of the tool's: the
// rejected command goes out again after the wait and its answer is awaited.
void TestController::acceptanceDuringTheResendWait()
{
    fx->startWindow();
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    click(*fx->window, "pushButton_confirm");
    fx->wire();
    QTimer::singleShot(100, fx->window.get(), [this] { fx->probe->serialRecv("+ok\r\n"); });
    fx->probe->serialRecv("+ERR=-4\r\n");
    QVERIFY(fx->wire(300).isEmpty());
    QCOMPARE(fx->wire(1500), QByteArray("AT+WMODE=STA\r\n"));
    QCOMPARE(fx->probe->configStep(), 2);
    fx->probe->serialRecv("+ok\r\n");
    QCOMPARE(fx->wire(0), QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n"));
}

// After either failure, no answer starts or resumes a conversation.
void TestController::stoppedMeansStopped_data()
{
    QTest::addColumn<bool>("checking");
    QTest::addColumn<QByteArray>("failingAnswer");
    QTest::addColumn<QString>("message");
    QTest::newRow("configuration") << false << QByteArray("+ERR=-4\r\n") << "设置失败";
    QTest::newRow("check") << true << QByteArray("+ok=55\r\n") << "配置确认失败";
}

void TestController::stoppedMeansStopped()
{
    QFETCH(bool, checking);
    QFETCH(QByteArray, failingAnswer);
    QFETCH(QString, message);
    fx->startWindow();
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    click(*fx->window, checking ? "pushButton_checkStatus" : "pushButton_confirm");
    if (!checking)
        fx->probe->setErrCount(2);
    ModalCatcher boxes;
    fx->probe->serialRecv(failingAnswer);
    QCOMPARE(boxes.texts, QStringList{message});
    fx->wire();

    for (const QByteArray &late : {QByteArray("+ok\r\n"), QByteArray("+OK\r\n"), QByteArray("+ok=20\r\n"),
                                  QByteArray("+ERR=-4\r\n"), QByteArray("+o"), QByteArray("k\r\n\r\n")})
        fx->probe->serialRecv(late);
    fx->probe->lineFallsQuiet();
    QCOMPARE(fx->wire(600), QByteArray());
    QCOMPARE(boxes.texts.size(), 1);
    QCOMPARE(fx->probe->configStep(), 1);
}

QTEST_MAIN(TestController)
#include "tst_controller.moc"
