// The serial link through a real pseudo-terminal: the test plays the module
// on the master side.

#include "mainwindowprobe.h"
#include "serialline.h"
#include "testsupport.h"

#include <QtTest>

#include <QtWidgets>

#include <atomic>
#include <ctime>
#include <termios.h>
#include <unistd.h>
#include <thread>

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openAndClose();
    void lineFollowsTheModulesUart_data();
    void lineFollowsTheModulesUart();
    void portThatDoesNotOpen_data();
    void portThatDoesNotOpen();
    void bytesOnTheWire_data();
    void bytesOnTheWire();
    void oneReceiveLinePerPoll();
    void emptyPollIsIgnored();
    void closingStopsThePoll();
    void delayKeepsEventsFlowing();
    void delayAcrossMidnight();
    void hangUpClosesThePort();
    void lostPortIsClosed_data();
    void lostPortIsClosed();
    void delayUnderLoad();
    void delayEndsWhenTheWindowCloses();
    // Last: once the application quits, no later event loop runs in this process.
    void delayEndsWhenTheApplicationQuits();

private:
    std::unique_ptr<LineFixture> fx;
};

void TestSerialLink::init()
{
    fx = std::make_unique<LineFixture>();
    QVERIFY(fx->line.isOpen());
    fx->startWindow(QByteArray(), false);
}

void TestSerialLink::cleanup()
{
    fx.reset();
}

void TestSerialLink::openAndClose()
{
    MainWindowProbe probe(*fx->window);
    MainWindowForm &form = probe.form();
    form.comboBox_bitRate->setCurrentText(QStringLiteral("57600"));
    openPort(*fx->window, fx->line.slavePath());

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

    click(*fx->window, "pushButton_closeSerialPort");
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(form.comboBox_serialPort->isEnabled());
    QVERIFY(form.comboBox_bitRate->isEnabled());
    QVERIFY(form.pushButton_openSerialPort->isEnabled());
    QVERIFY(!form.pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());

    // A second open applies the baud rate selected then.
    form.comboBox_bitRate->setCurrentText(QStringLiteral("115200"));
    click(*fx->window, "pushButton_openSerialPort");
    QVERIFY(probe.serialPort().isOpen());
    QCOMPARE(probe.serialPort().baudRate(), 115200);
}

// A restarted module speaks with the UART setting its AT+UART gave it; the
// line opened at 115200 8N1 takes it (the module's order: rate, data bits,
// stop bits, parity, flow).
void TestSerialLink::lineFollowsTheModulesUart_data()
{
    QTest::addColumn<QString>("uart");
    QTest::addColumn<QString>("told");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");
    const int none = QSerialPort::NoParity;
    const int noFlow = QSerialPort::NoFlowControl;
    QTest::newRow("the line's own setting") << "115200,8,1,NONE,NFC" << "" << 115200 << 8 << 1 << none << noFlow;
    QTest::newRow("another rate") << "9600,8,1,NONE,NFC" << "串口波特率改为 9600（模块重启后的波特率）" << 9600 << 8
                                  << 1 << none << noFlow;
    // (A pseudo-terminal keeps 8 data bits and refuses even parity, as
    // Linux makes it; a real adapter takes them all.)
    QTest::newRow("rate, stop bits, parity, flow")
        << "57600,8,2,ODD,FC" << "串口设置改为 57600,8,2,ODD,FC（模块重启后的串口设置）" << 57600 << 8 << 2
        << int(QSerialPort::OddParity) << int(QSerialPort::HardwareControl);
    QTest::newRow("stop bits alone") << "115200,8,2,NONE,NFC" << "串口设置改为 115200,8,2,NONE,NFC（模块重启后的串口设置）"
                                     << 115200 << 8 << 2 << none << noFlow;
    QTest::newRow("no module setting") << "115200,9,1,NONE,NFC"
                                       << "串口无法改为 115200,9,1,NONE,NFC：不是模块的串口设置" << 115200 << 8 << 1
                                       << none << noFlow;
}

void TestSerialLink::lineFollowsTheModulesUart()
{
    QFETCH(QString, uart);
    QFETCH(QString, told);
    QFETCH(int, rate);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(int, flow);
    QSerialPort port;
    QVERIFY(openSerialLine(port, fx->line.slavePath(), 115200));
    QCOMPARE(followModuleUart(port, uart), told);
    QCOMPARE(port.baudRate(), rate);
    QCOMPARE(fx->line.lineRate(), rate); // on the line itself
    QCOMPARE(int(port.dataBits()), dataBits);
    QCOMPARE(int(port.stopBits()), stopBits);
    QCOMPARE(int(port.parity()), parity);
    QCOMPARE(int(port.flowControl()), flow);
    port.close();
    QCOMPARE(followModuleUart(port, QStringLiteral("9600,8,1,NONE,NFC")), QString()); // a closed line: nothing
}

void TestSerialLink::portThatDoesNotOpen_data()
{
    QTest::addColumn<QString>("port"); // "held": the line, opened by another program first
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("hint");
    QTest::newRow("missing") << "/dev/no-such-port" << "无法打开串口 /dev/no-such-port：" << "找不到该串口";
    // Qt locks the port: a second opener gets the permission error.
    // Root may open any port: the dialout group is no remedy for it.
    QTest::newRow("held by another opener") << "held" << "无法打开串口 /dev/"
                                            << (::geteuid() == 0 ? "另一个程序正占用该串口" : "dialout");
}

void TestSerialLink::portThatDoesNotOpen()
{
    QFETCH(QString, port);
    QFETCH(QString, told);
    QFETCH(QString, hint);
    QSerialPort otherProgram(fx->line.slavePath());
    if (port == QLatin1String("held")) {
        QVERIFY(otherProgram.open(QIODevice::ReadWrite));
        port = fx->line.slavePath();
    }
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, port);
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(probe.form().comboBox_serialPort->isEnabled());
    QVERIFY(probe.form().pushButton_openSerialPort->isEnabled());
    QVERIFY(!probe.form().pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());
    const QStringList lines = transcriptLines(*fx->window);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(told) && lines.first().contains(hint), qPrintable(lines.first()));
    QCOMPARE(probe.form().statusBar->currentMessage(), lines.first());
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
    openPort(*fx->window, fx->line.slavePath());
    fx->window->sendCommand(command);
    QCOMPARE(fx->wire(), wire);
    QCOMPARE(transcriptEntries(*fx->window), entries);
    if (!entries.isEmpty())
        QVERIFY(QRegularExpression(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]SEND:")).match(transcriptLines(*fx->window).first()).hasMatch());
}

void TestSerialLink::oneReceiveLinePerPoll()
{
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, fx->line.slavePath());
    QTest::qWait(50); // keep clear of a poll tick

    // Two answers inside one period make one batch: each of its lines is an
    // entry of its own, stamped, without the blank lines.
    fx->line.write("+ok\r\n\r\n");
    fx->line.write("+ok=20\r\n\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(transcriptText(*fx->window).count(QLatin1String("RECV:")), 2, 1000);
    QCOMPARE(transcriptText(*fx->window), QStringLiteral("RECV:+ok\nRECV:+ok=20"));

    // An answer that straddles a tick arrives as two batches.
    click(*fx->window, "pushButton_clear");
    QSignalSpy ticks(&probe.recvTimer(), &QTimer::timeout);
    fx->line.write("+ok=TCP,SERVER,");
    QVERIFY(ticks.wait(1000));
    fx->line.write("8899,10.10.100.254\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(transcriptText(*fx->window).count(QLatin1String("RECV:")), 2, 1000);
    QCOMPARE(transcriptText(*fx->window), QStringLiteral("RECV:+ok=TCP,SERVER,\nRECV:8899,10.10.100.254"));
}

void TestSerialLink::emptyPollIsIgnored()
{
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, fx->line.slavePath());
    QSignalSpy ticks(&probe.recvTimer(), &QTimer::timeout);
    QVERIFY(ticks.wait(1000));
    QVERIFY(ticks.wait(1000));
    QVERIFY(transcriptLines(*fx->window).isEmpty());
    QCOMPARE(probe.configStep(), 0);
    QVERIFY(fx->wire(0).isEmpty());
}

void TestSerialLink::closingStopsThePoll()
{
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, fx->line.slavePath());
    click(*fx->window, "pushButton_closeSerialPort");
    fx->line.write("+ok\r\n");
    QTest::qWait(700);
    QVERIFY(transcriptLines(*fx->window).isEmpty());

    // A command on a closed port is not written, and the transcript says so.
    fx->window->sendCommand(QStringLiteral("AT+WSKEY=WPA2PSK,AES,secret12"));
    QVERIFY(fx->wire().isEmpty());
    QCOMPARE(transcriptEntries(*fx->window), QStringList{"串口未打开，未发送：AT+WSKEY"});
}

void TestSerialLink::delayKeepsEventsFlowing()
{
    openPort(*fx->window, fx->line.slavePath());
    QTest::qWait(50);
    fx->line.write("+ok\r\n");

    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer clock;
    clock.start();
    fx->window->delayMsec(1200);
    const qint64 waited = clock.elapsed();
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;

    QVERIFY2(waited >= 1200 && waited < 1200 + 1500, qPrintable(QString::number(waited)));
    // The batch that came in meanwhile is in the transcript already.
    QCOMPARE(transcriptText(*fx->window), QStringLiteral("RECV:+ok"));
    // Waiting sleeps in the event loop instead of spinning.
    QVERIFY2(cpuMs < 300, qPrintable(QString::number(cpuMs)));
}

// ctest runs this under faketime as tst_seriallink:midnight, with the wall
// clock starting at 23:59:58 and the monotonic clock left alone.
void TestSerialLink::delayAcrossMidnight()
{
    if (QTime::currentTime() < QTime(23, 59, 50))
        QSKIP("needs a clock just before midnight: ctest runs it as tst_seriallink:midnight");
    QElapsedTimer clock;
    clock.start();
    fx->window->delayMsec(4000);
    QVERIFY2(clock.elapsed() >= 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(QTime::currentTime() < QTime(0, 1)); // the wait did cross midnight
}

void TestSerialLink::hangUpClosesThePort()
{
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, fx->line.slavePath());
    fx->window->sendCommand(QStringLiteral("AT+WMODE"));
    fx->line.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!probe.serialPort().isOpen(), 2000);

    QVERIFY(probe.form().pushButton_openSerialPort->isEnabled());
    QVERIFY(!probe.form().pushButton_closeSerialPort->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());
    QCOMPARE(transcriptEntries(*fx->window), (QStringList{"SEND:AT+WMODE", "串口已断开"}));

    // The dead line costs no CPU.
    const std::clock_t cpuBefore = std::clock();
    QTest::qWait(2000);
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QVERIFY2(cpuMs < 200, qPrintable(QString::number(cpuMs)));

    // A new line opens as usual.
    PseudoTerminal fresh;
    QVERIFY(fresh.open());
    openPort(*fx->window, fresh.slavePath());
    QVERIFY(probe.serialPort().isOpen());
    QVERIFY(probe.recvTimer().isActive());
}

// Real adapters report a pulled cable as ReadError, a pty's hang-up gives
// ResourceError: either closes the port once and says so.
void TestSerialLink::lostPortIsClosed_data()
{
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::newRow("ReadError") << QSerialPort::ReadError;
    QTest::newRow("ResourceError") << QSerialPort::ResourceError;
}

void TestSerialLink::lostPortIsClosed()
{
    QFETCH(QSerialPort::SerialPortError, error);
    MainWindowProbe probe(*fx->window);
    openPort(*fx->window, fx->line.slavePath());
    for (int i = 0; i < 3; ++i) // Qt 5 repeats the error without end
        emit probe.serialPort().errorOccurred(error);
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(!probe.recvTimer().isActive());
    QVERIFY(probe.form().pushButton_openSerialPort->isEnabled());
    QCOMPARE(transcriptEntries(*fx->window), QStringList{"串口已断开"});
}

namespace {

QStringList warnings;

void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings << message;
}

// Keeps every core busy while it lives.
class CpuHog
{
public:
    CpuHog()
    {
        for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop)
                    spin = spin + 1;
            });
    }
    ~CpuHog()
    {
        stop = true;
        for (std::thread &thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

} // namespace

// A thread descheduled anywhere in the wait still waits its full time and
// ends: no slice is ever negative.
void TestSerialLink::delayUnderLoad()
{
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
    {
        CpuHog hog;
        for (int msec : {1, 7, 99, 100, 101, 250}) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(fx->window->delayMsec(msec));
            QVERIFY2(clock.elapsed() >= msec && clock.elapsed() < msec + 3000, qPrintable(QString::number(msec)));
        }
    }
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, QStringList());
}

void TestSerialLink::delayEndsWhenTheWindowCloses()
{
    fx->window->show();
    QTimer::singleShot(300, fx->window.get(), &QWidget::close);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!fx->window->delayMsec(4000));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

void TestSerialLink::delayEndsWhenTheApplicationQuits()
{
    // exit() rather than quit(): Qt 6 ignores quit() outside the application's own exec().
    QTimer::singleShot(300, qApp, [] { QCoreApplication::exit(0); });
    const std::clock_t cpuBefore = std::clock();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!fx->window->delayMsec(4000));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC < 1000);
}

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
