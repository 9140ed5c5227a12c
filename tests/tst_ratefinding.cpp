// The module's line rate: the simulated module that hears and is heard only
// at its own rate, the finder that searches the rates for a clean prompt,
// "自动识别" in the window and --baud auto on the command line.

#include "linenoise.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "ratefinder.h"
#include "serialline.h"
#include "testsupport.h"
#include "toolprocess.h"

#include <QSignalSpy>
#include <QtTest>
#include <QtWidgets>

class TestRateFinding : public QObject
{
    Q_OBJECT

private slots:
    void wrongRateIsNoise_data();
    void wrongRateIsNoise();
    void moduleHearsOnlyItsRate();
    void findsTheRate_data();
    void findsTheRate();
    void noneFound_data();
    void noneFound();
    void onlyACleanPromptCounts_data();
    void onlyACleanPromptCounts();
    void windowFindsTheRateThenRuns();
    void windowFindsNone();
    void windowNeedsAnOpenPort();
    void commandLine_data();
    void commandLine();
};

namespace {

const QString allRates = QStringLiteral("9600、115200、19200、38400、57600");

// A port of the test's own on the module's line, opened at `rate`.
std::unique_ptr<QSerialPort> openLine(const QString &path, int rate)
{
    auto port = std::make_unique<QSerialPort>();
    if (!openSerialLine(*port, path, rate))
        return nullptr;
    return port;
}

// Everything the port receives within `ms`.
QByteArray readFor(QSerialPort &port, int ms)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QTest::qWait(20);
        bytes += port.readAll();
    }
    return bytes;
}

// A line whose far side answers every "+++" at any rate with `pieces`, the
// second and later ones `pauseMs` apart: a module the test scripts.
struct ScriptedLine
{
    explicit ScriptedLine(const QList<QByteArray> &pieces, int pauseMs = 200)
    {
        line.open();
        QObject::connect(&line, &PseudoTerminal::received, &line, [this, pieces, pauseMs](const QByteArray &bytes) {
            tail = (tail + bytes).right(3);
            if (tail != "+++")
                return;
            tail.clear();
            for (int i = 0; i < pieces.size(); ++i) {
                const QByteArray piece = pieces.at(i);
                QTimer::singleShot(i * pauseMs, &line, [this, piece] { line.write(piece); });
            }
        });
    }
    PseudoTerminal line;
    QByteArray tail;
};

} // namespace

// What a UART at one rate makes of bytes sent at another: never the escape,
// never a prompt; at the same rate the bytes themselves.
void TestRateFinding::wrongRateIsNoise_data()
{
    QTest::addColumn<int>("toolRate");
    QTest::addColumn<int>("moduleRate");
    const QList<int> rates{4800, 9600, 19200, 38400, 57600, 115200};
    for (const int tool : rates) {
        for (const int module : rates)
            QTest::addRow("tool %d, module %d", tool, module) << tool << module;
    }
}

void TestRateFinding::wrongRateIsNoise()
{
    QFETCH(int, toolRate);
    QFETCH(int, moduleRate);
    const QByteArray escape = heardAtRate("+++", toolRate, moduleRate);
    const QByteArray prompt = heardAtRate("a", moduleRate, toolRate);
    const QByteArray answer = heardAtRate("+ok\r\n\r\n", moduleRate, toolRate);
    if (toolRate == moduleRate) {
        QCOMPARE(escape, QByteArray("+++"));
        QCOMPARE(prompt, QByteArray("a"));
        QCOMPARE(answer, QByteArray("+ok\r\n\r\n"));
        return;
    }
    QVERIFY2(!escape.contains("+++"), escape.toHex().constData());
    QVERIFY2(!prompt.contains('a'), prompt.toHex().constData());
    QVERIFY2(!answer.contains("ok"), answer.toHex().constData());
}

// The module reads the rate the tool set on the line whenever bytes cross
// it: a "+++" at a wrong rate is no escape, the same port set to the
// module's rate is heard, and what the module says while the tool has moved
// to another rate arrives as noise. An unanswered prompt times out.
void TestRateFinding::moduleHearsOnlyItsRate()
{
    SimulatedModule module;
    module.setRate(115200);
    module.setPromptTimeout(600);
    QVERIFY(module.start());
    const auto port = openLine(module.portName(), 9600);
    QVERIFY(port);

    QVERIFY(writeToLine(*port, "+++"));
    QCOMPARE(readFor(*port, 500), QByteArray());
    QCOMPARE(module.mode(), SimulatedModule::Mode::Data);

    QVERIFY(port->setBaudRate(115200));
    QVERIFY(writeToLine(*port, "+++"));
    QCOMPARE(readFor(*port, 300), QByteArray("a"));
    QCOMPARE(module.mode(), SimulatedModule::Mode::AwaitingPrompt);
    QTRY_COMPARE_WITH_TIMEOUT(module.mode(), SimulatedModule::Mode::Data, 3000);

    // In command mode, at a wrong rate: a command is not understood, and
    // what the module sends is noise.
    QVERIFY(writeToLine(*port, "+++"));
    QCOMPARE(readFor(*port, 300), QByteArray("a"));
    QVERIFY(writeToLine(*port, "a"));
    QCOMPARE(readFor(*port, 300), QByteArray("+ok"));
    QVERIFY(port->setBaudRate(19200));
    QVERIFY(writeToLine(*port, "AT+WMODE\r\n"));
    QCOMPARE(readFor(*port, 500), QByteArray());
    QVERIFY(module.commands().isEmpty());
    module.sendUnsolicited("+ok=AP\r\n");
    const QByteArray noise = readFor(*port, 300);
    QVERIFY(!noise.isEmpty());
    QVERIFY2(!noise.contains("ok"), noise.toHex().constData());
    // Back at its rate: the noise it heard is a line of its own, refused
    // once a line end closes it; the command after it is taken.
    QVERIFY(port->setBaudRate(115200));
    QVERIFY(writeToLine(*port, "\r\nAT+WMODE\r\n"));
    QCOMPARE(readFor(*port, 300), QByteArray("+ERR=-1\r\n\r\n+ok=AP\r\n\r\n"));
    QCOMPARE(module.commands().size(), 2);
    QCOMPARE(module.commands().last(), QStringLiteral("AT+WMODE"));
}

void TestRateFinding::findsTheRate_data()
{
    QTest::addColumn<int>("moduleRate");
    for (const qint32 rate : RateFinder::ratesToTry())
        QTest::addRow("%d", rate) << int(rate);
}

// At each rate of the list: found, said once, the port left at it, the
// module back in data mode, and nothing but "+++" sent, once a try.
void TestRateFinding::findsTheRate()
{
    QFETCH(int, moduleRate);
    SimulatedModule module;
    module.setRate(moduleRate);
    QVERIFY(module.start());
    const auto port = openLine(module.portName(), 9600);
    QVERIFY(port);
    RateFinder finder(*port);
    QSignalSpy trying(&finder, &RateFinder::trying);
    QSignalSpy found(&finder, &RateFinder::found);
    QSignalSpy notFound(&finder, &RateFinder::notFound);
    SimulatedModule::Mode modeWhenFound = SimulatedModule::Mode::Restarting;
    connect(&finder, &RateFinder::found, this, [&] { modeWhenFound = module.mode(); });

    finder.start();
    QVERIFY(finder.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 30000);

    QCOMPARE(found.first().first().toInt(), moduleRate);
    QVERIFY(notFound.isEmpty());
    QVERIFY(!finder.isRunning());
    const int tries = int(RateFinder::ratesToTry().indexOf(moduleRate)) + 1;
    QCOMPARE(trying.count(), tries);
    for (int i = 0; i < tries; ++i)
        QCOMPARE(trying.at(i).first().toInt(), int(RateFinder::ratesToTry().at(i)));
    QVERIFY(port->isOpen());
    QCOMPARE(port->baudRate(), moduleRate);
    QCOMPARE(modeWhenFound, SimulatedModule::Mode::Data);
    QCOMPARE(module.received(), QByteArray("+++").repeated(tries));
    QCOMPARE(found.count(), 1);
}

void TestRateFinding::noneFound_data()
{
    QTest::addColumn<int>("moduleRate"); // 0: nothing on the line answers
    QTest::newRow("silent line") << 0;
    QTest::newRow("module at 4800") << 4800;
}

// Every rate tried, then the message with the rates and the remedy; the port
// stays open at the rate it had.
void TestRateFinding::noneFound()
{
    QFETCH(int, moduleRate);
    SimulatedModule module;
    PseudoTerminal silent;
    QString path;
    if (moduleRate > 0) {
        module.setRate(moduleRate);
        QVERIFY(module.start());
        path = module.portName();
    } else {
        QVERIFY(silent.open());
        path = silent.slavePath();
    }
    const auto port = openLine(path, 38400);
    QVERIFY(port);
    RateFinder finder(*port);
    QSignalSpy trying(&finder, &RateFinder::trying);
    QSignalSpy found(&finder, &RateFinder::found);
    QSignalSpy notFound(&finder, &RateFinder::notFound);

    QElapsedTimer clock;
    clock.start();
    finder.start();
    QTRY_COMPARE_WITH_TIMEOUT(notFound.count(), 1, 30000);

    // Each try waits its full time for a prompt that does not come.
    QVERIFY2(clock.elapsed() >= 5 * 1800, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(trying.count(), 5);
    const QString message = notFound.first().first().toString();
    QVERIFY2(message.contains(allRates), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("连接线")) && message.contains(QStringLiteral("电源")),
             qPrintable(message));
    QVERIFY(found.isEmpty());
    QVERIFY(port->isOpen());
    QCOMPARE(port->baudRate(), 38400);
    if (moduleRate > 0)
        QCOMPARE(module.mode(), SimulatedModule::Mode::Data);
}

void TestRateFinding::onlyACleanPromptCounts_data()
{
    QTest::addColumn<QList<QByteArray>>("answer"); // to every "+++", in pieces 200 ms apart
    QTest::addColumn<bool>("clean");
    using Pieces = QList<QByteArray>;
    QTest::newRow("a") << Pieces{"a"} << true;
    QTest::newRow("line ends, a") << Pieces{"\r\n", "a"} << true;
    QTest::newRow("a, line ends") << Pieces{"a", "\r\n"} << true;
    QTest::newRow("a and noise") << Pieces{QByteArray("a\xfe", 2)} << false;
    QTest::newRow("noise, a") << Pieces{QByteArray("\0a", 2)} << false;
    QTest::newRow("a, then noise") << Pieces{"a", QByteArray("\xe0\x00", 2)} << false;
    QTest::newRow("an answer") << Pieces{"+ok"} << false;
}

// A prompt is a lone "a"; noise that holds one is no prompt, even when the
// noise comes after it.
void TestRateFinding::onlyACleanPromptCounts()
{
    QFETCH(QList<QByteArray>, answer);
    QFETCH(bool, clean);
    ScriptedLine scripted(answer);
    const auto port = openLine(scripted.line.slavePath(), 9600);
    QVERIFY(port);
    RateFinder finder(*port);
    QSignalSpy found(&finder, &RateFinder::found);
    QSignalSpy notFound(&finder, &RateFinder::notFound);

    finder.start();
    QTRY_COMPARE_WITH_TIMEOUT(found.count() + notFound.count(), 1, 30000);

    if (clean) {
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.first().first().toInt(), 9600);
    } else {
        QCOMPARE(notFound.count(), 1);
        QVERIFY(notFound.first().first().toString().contains(allRates));
    }
}

// "自动识别" in the window: the poll takes none of the finder's bytes, a run
// waits until the search is over, the rate box and the port take the rate,
// and a "一键配置" on the automatic tab that follows passes.
void TestRateFinding::windowFindsTheRateThenRuns()
{
    ModuleFixture fixture;
    fixture.module.setRate(115200);
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    QCOMPARE(probe.serialPort().baudRate(), 9600);
    click(window, "pushButton_defaultSTA_Cfg");

    click(window, "pushButton_findBaud");
    QVERIFY(!probe.form().pushButton_findBaud->isEnabled());
    QVERIFY(!probe.recvTimer().isActive());
    // Pressed while the module, prompted at its rate, waits for an "a".
    QTRY_COMPARE_WITH_TIMEOUT(fixture.module.mode(), SimulatedModule::Mode::AwaitingPrompt, 10000);
    click(window, "pushButton_confirm_auto");
    QCOMPARE(probe.form().statusBar->currentMessage(), QStringLiteral("正在识别波特率：识别完成后再开始"));
    QVERIFY(!probe.conversation().isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(probe.form().statusBar->currentMessage(), QStringLiteral("波特率 115200"), 30000);

    QCOMPARE(probe.form().comboBox_bitRate->currentText(), QStringLiteral("115200"));
    QCOMPARE(probe.serialPort().baudRate(), 115200);
    QVERIFY(probe.serialPort().isOpen());
    QVERIFY(probe.form().pushButton_findBaud->isEnabled());
    QVERIFY(probe.recvTimer().isActive());
    QVERIFY2(transcriptLines(window).isEmpty(), qPrintable(transcriptText(window)));
    QCOMPARE(fixture.module.received(), QByteArray("+++").repeated(2)); // at 9600, at 115200

    click(window, "pushButton_confirm_auto");
    QTRY_COMPARE_WITH_TIMEOUT(probe.form().statusBar->currentMessage(), QStringLiteral("配置完成，确认通过"), 60000);
    QCOMPARE(fixture.module.value(QStringLiteral("WMODE")), QStringLiteral("STA"));
    // The tester's AT+UART gave the module 9600, its rate after the restart:
    // the line followed it for the read-back, and the rate box shows it.
    QCOMPARE(fixture.module.rate(), 9600);
    QCOMPARE(probe.serialPort().baudRate(), 9600);
    QCOMPARE(probe.form().comboBox_bitRate->currentText(), QStringLiteral("9600"));
    QVERIFY2(transcriptText(window).contains(QStringLiteral("串口波特率改为 9600（模块重启后的波特率）")),
             qPrintable(transcriptText(window)));
}

// No rate answers: a box names the rates tried and the remedy; the rate box,
// the port's rate and the poll are as they were.
void TestRateFinding::windowFindsNone()
{
    ModuleFixture fixture;
    fixture.module.setRate(4800);
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    BoxPresser boxes;

    click(window, "pushButton_findBaud");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 30000);

    QVERIFY2(boxes.texts.first().contains(allRates), qPrintable(boxes.texts.first()));
    QVERIFY(boxes.texts.first().contains(QStringLiteral("连接线")));
    QCOMPARE(probe.form().comboBox_bitRate->currentText(), QStringLiteral("9600"));
    QCOMPARE(probe.serialPort().baudRate(), 9600);
    QVERIFY(probe.recvTimer().isActive());
    QVERIFY(probe.form().pushButton_findBaud->isEnabled());
}

// With the port closed there is nothing to search: it says so, and sends
// nothing.
void TestRateFinding::windowNeedsAnOpenPort()
{
    LineFixture fx;
    fx.startWindow(QByteArray(), false);

    click(*fx.window, "pushButton_findBaud");

    QVERIFY(fx.probe->form().statusBar->currentMessage().startsWith(QStringLiteral("串口未打开")));
    QVERIFY(transcriptLines(*fx.window).last().startsWith(QStringLiteral("串口未打开")));
    QCOMPARE(fx.wire(300), QByteArray());
    QVERIFY(fx.probe->form().pushButton_findBaud->isEnabled());
}

void TestRateFinding::commandLine_data()
{
    QTest::addColumn<int>("moduleRate");
    QTest::addColumn<QString>("baud"); // the command line's --baud
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told"); // on standard error
    QTest::newRow("auto, found") << 38400 << "auto" << 0 << "波特率 38400";
    QTest::newRow("auto, none") << 4800 << "auto" << 3 << QStringLiteral("找不到模块的波特率：") + allRates;
    QTest::newRow("wrong rate") << 115200 << "9600" << 3 << "模块无应答：+++";
}

// --baud auto finds the rate and then runs at it; none found is "no answer"
// with the finder's message. A run at a wrong rate gets no answer either.
void TestRateFinding::commandLine()
{
    QFETCH(int, moduleRate);
    QFETCH(QString, baud);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    WorkDir dir;
    SimulatedModule module;
    module.setRate(moduleRate);
    QVERIFY(module.start());

    const auto tool = startTool(dir.path(), {"--port", module.portName(), "--profile", "defaultSTA", "--baud", baud,
                                             "--poll", "20", "--timeout", "4"});
    const Finished finished = waitFor(*tool, 90000);

    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.err));
    QVERIFY2(finished.err.contains(module.portName() + QStringLiteral(": ") + told), qPrintable(finished.err));
    if (exitCode == 0) {
        QVERIFY(finished.out.trimmed().endsWith(QStringLiteral("配置完成，确认通过")));
        QCOMPARE(module.value(QStringLiteral("WMODE")), QStringLiteral("STA"));
        // The tester's AT+UART gives the module 9600: it comes back from its
        // restart at 9600, and the line follows it for the read-back.
        QCOMPARE(module.rate(), 9600);
        QVERIFY2(finished.out.contains(QStringLiteral("串口波特率改为 9600")), qPrintable(finished.out));
    } else {
        QVERIFY(module.commands().isEmpty());
    }
}

QTEST_MAIN(TestRateFinding)
#include "tst_ratefinding.moc"
