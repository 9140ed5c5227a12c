// The serial link through a real pseudo-terminal: the test plays the module
// on the master side.

#include "mainwindowprobe.h"
#include "pseudoterminal.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

#include <ctime>
#include <termios.h>

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openAndClose();
    void portThatDoesNotOpen();
    void bytesOnTheWire_data();
    void bytesOnTheWire();
    void oneReceiveLinePerPoll();
    void emptyPollIsIgnored();
    void closingStopsThePoll();
    void delayKeepsEventsFlowing();
    void hangUpClosesThePort();

private:
    QByteArray wireBytes(int waitMs = 200);

    std::unique_ptr<WorkDir> dir;
    std::unique_ptr<PseudoTerminal> module;
    std::unique_ptr<MainWindow> window;
    QByteArray fromTool;
};

void TestSerialLink::init()
{
    dir = std::make_unique<WorkDir>();
    module = std::make_unique<PseudoTerminal>();
    QVERIFY(module->open());
    fromTool.clear();
    connect(module.get(), &PseudoTerminal::received, this, [this](const QByteArray &bytes) { fromTool += bytes; });
    window = std::make_unique<MainWindow>();
}

void TestSerialLink::cleanup()
{
    window.reset();
    module.reset();
    dir.reset();
}

QByteArray TestSerialLink::wireBytes(int waitMs)
{
    QTest::qWait(waitMs);
    return std::exchange(fromTool, QByteArray());
}

void TestSerialLink::openAndClose()
{
    MainWindowProbe probe(*window);
    MainWindowForm &form = probe.form();
    form.comboBox_bitRate->setCurrentText(QStringLiteral("57600"));
    openPort(*window, module->slavePath());

    QVERIFY(probe.serialPort().isOpen());
    QCOMPARE(probe.serialPort().baudRate(), 57600);
    QCOMPARE(probe.serialPort().dataBits(), QSerialPort::Data8);
    QCOMPARE(probe.serialPort().parity(), QSerialPort::NoParity);
    QCOMPARE(probe.serialPort().stopBits(), QSerialPort::OneStop);
    QCOMPARE(probe.serialPort().flowControl(), QSerialPort::NoFlowControl);
    QVERIFY(!form.comboBox_serialPort->isEnabled());
    QVERIFY(!form.comboBox_bitRate->isEnabled());
    QVERIFY(!form.pushButton_openSerialPort->isEnabled());
    QVERIFY(form.pushButton_closeSerialPort->isEnabled());
    QVERIFY(probe.recvTimer().isActive());
    QCOMPARE(probe.recvTimer().interval(), 500);

    click(*window, "pushButton_closeSerialPort");
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(form.comboBox_serialPort->isEnabled());
    QVERIFY(form.comboBox_bitRate->isEnabled());
    QVERIFY(form.pushButton_openSerialPort->isEnabled());
    QVERIFY(!form.pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());

    // A second open applies the baud rate selected then.
    form.comboBox_bitRate->setCurrentText(QStringLiteral("115200"));
    click(*window, "pushButton_openSerialPort");
    QVERIFY(probe.serialPort().isOpen());
    QCOMPARE(probe.serialPort().baudRate(), 115200);
}

void TestSerialLink::portThatDoesNotOpen()
{
    MainWindowProbe probe(*window);
    openPort(*window, QStringLiteral("/dev/no-such-port"));
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(probe.form().comboBox_serialPort->isEnabled());
    QVERIFY(probe.form().pushButton_openSerialPort->isEnabled());
    QVERIFY(!probe.form().pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());
    QVERIFY(transcriptLines(*window).isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestSerialLink::bytesOnTheWire_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("restart") << "AT+Z" << QByteArray("AT+Z\r\n") << QStringList{"SEND:AT+Z"};
    QTest::newRow("empty") << "" << QByteArray() << QStringList();
    QTest::newRow("UTF-8") << "AT+WSSSID=中文网络" << QByteArray("AT+WSSSID=\xe4\xb8\xad\xe6\x96\x87\xe7\xbd\x91\xe7\xbb\x9c\r\n")
                           << QStringList{"SEND:AT+WSSSID=中文网络"};
    QTest::newRow("markup stays text") << "AT+WSSSID=<b>x</b>" << QByteArray("AT+WSSSID=<b>x</b>\r\n")
                                       << QStringList{"SEND:AT+WSSSID=<b>x</b>"};
}

void TestSerialLink::bytesOnTheWire()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, wire);
    QFETCH(QStringList, entries);
    openPort(*window, module->slavePath());
    window->sendCommand(command);
    QCOMPARE(wireBytes(), wire);
    QCOMPARE(transcriptEntries(*window), entries);
    if (!entries.isEmpty())
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]SEND:")).match(transcriptLines(*window).first()).hasMatch());
}

void TestSerialLink::oneReceiveLinePerPoll()
{
    MainWindowProbe probe(*window);
    openPort(*window, module->slavePath());
    QTest::qWait(50); // keep clear of a poll tick

    // Two answers inside one period make one batch.
    module->write("+ok\r\n\r\n");
    module->write("+ok=20\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(transcriptText(*window).count(QLatin1String("RECV:")), 1, 1000);
    QCOMPARE(transcriptText(*window), QStringLiteral("RECV:+ok\n\n+ok=20\n\n"));

    // An answer that straddles a tick arrives as two batches.
    click(*window, "pushButton_clear");
    QSignalSpy ticks(&probe.recvTimer(), &QTimer::timeout);
    module->write("+ok=TCP,SERVER,");
    QVERIFY(ticks.wait(1000));
    module->write("8899,10.10.100.254\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(transcriptText(*window).count(QLatin1String("RECV:")), 2, 1000);
    QCOMPARE(transcriptText(*window), QStringLiteral("RECV:+ok=TCP,SERVER,\nRECV:8899,10.10.100.254\n"));
}

void TestSerialLink::emptyPollIsIgnored()
{
    MainWindowProbe probe(*window);
    openPort(*window, module->slavePath());
    QSignalSpy ticks(&probe.recvTimer(), &QTimer::timeout);
    QVERIFY(ticks.wait(1000));
    QVERIFY(ticks.wait(1000));
    QVERIFY(transcriptLines(*window).isEmpty());
    QCOMPARE(probe.configStep(), 0);
    QVERIFY(wireBytes(0).isEmpty());
}

void TestSerialLink::closingStopsThePoll()
{
    MainWindowProbe probe(*window);
    openPort(*window, module->slavePath());
    probe.setConfigStep(5);
    click(*window, "pushButton_closeSerialPort");
    module->write("+ok\r\n");
    QTest::qWait(700);
    QVERIFY(transcriptLines(*window).isEmpty());
    QCOMPARE(probe.configStep(), 5);

    // A command sent on a closed port is not written, but it is logged.
    window->sendCommand(QStringLiteral("AT+Z"));
    QVERIFY(wireBytes().isEmpty());
    QCOMPARE(transcriptEntries(*window), QStringList{"SEND:AT+Z"});
}

void TestSerialLink::delayKeepsEventsFlowing()
{
    openPort(*window, module->slavePath());
    QTest::qWait(50);
    module->write("+ok\r\n");

    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer clock;
    clock.start();
    window->delayMsec(1200);
    const qint64 waited = clock.elapsed();
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;

    QVERIFY2(waited >= 1200 && waited < 1400, qPrintable(QString::number(waited)));
    // The batch that came in meanwhile is in the transcript already.
    QCOMPARE(transcriptText(*window), QStringLiteral("RECV:+ok\n"));
    // Waiting sleeps in the event loop instead of spinning.
    QVERIFY2(cpuMs < 300, qPrintable(QString::number(cpuMs)));
}

void TestSerialLink::hangUpClosesThePort()
{
    MainWindowProbe probe(*window);
    openPort(*window, module->slavePath());
    window->sendCommand(QStringLiteral("AT+WMODE"));
    module->hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!probe.serialPort().isOpen(), 2000);

    QVERIFY(probe.form().pushButton_openSerialPort->isEnabled());
    QVERIFY(!probe.form().pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());
    QCOMPARE(transcriptEntries(*window), (QStringList{"SEND:AT+WMODE", "串口已断开"}));

    // The dead line costs no CPU.
    const std::clock_t cpuBefore = std::clock();
    QTest::qWait(2000);
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QVERIFY2(cpuMs < 200, qPrintable(QString::number(cpuMs)));

    // A new line opens as usual.
    PseudoTerminal fresh;
    QVERIFY(fresh.open());
    openPort(*window, fresh.slavePath());
    QVERIFY(probe.serialPort().isOpen());
    QVERIFY(probe.recvTimer().isActive());
}

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
