// The command-mode handshake gates every run, in the window and on the
// command line: nothing but "+++" goes out until the module has prompted and
// answered the tool's "a", however late it does.

#include "mainwindowprobe.h"
#include "testsupport.h"
#include "toolprocess.h"

#include <QtTest>
#include <QtWidgets>

class TestHandshake : public QObject
{
    Q_OBJECT

private slots:
    void latePromptStillConfigures_data();
    void latePromptStillConfigures();
    void silentModuleGetsOnlyTheHandshake_data();
    void silentModuleGetsOnlyTheHandshake();
};

namespace {

const QStringList stationCommands{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20",
                                  "AT+NETP=TCP,SERVER,8899,10.10.100.254", "AT+WANN=DHCP", "AT+WSSSID=lotn",
                                  "AT+WSKEY=WPA2PSK,AES,pqvh2946", "AT+Z"};
const QStringList stationQueries{"AT+UARTTE", "AT+NETP", "AT+WANN", "AT+WSSSID", "AT+WSKEY", "AT+WMODE"};

// A module for the window (its fixture opens it) or for the command line
// (which opens it itself).
struct Bench
{
    explicit Bench(bool commandLine)
    {
        if (commandLine)
            lineModuleStarted = lineModule.start();
        else
            fixture = std::make_unique<ModuleFixture>();
    }
    bool started() const { return fixture || lineModuleStarted; }
    SimulatedModule &module() { return fixture ? fixture->module : lineModule; }

    std::unique_ptr<ModuleFixture> fixture;
    SimulatedModule lineModule;
    bool lineModuleStarted = false;
    WorkDir dir;
};

} // namespace

// A module that prompts later than the 1500 ms the tool gives it to settle
// ignores whatever came before its prompt. The run waits for the prompt and
// the "+ok" to its answer, before the configuration and before the check:
// every command reaches the module, and the run passes on what it holds.
void TestHandshake::latePromptStillConfigures_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::addColumn<int>("pollMs");
    QTest::newRow("window") << false << 500;
    QTest::newRow("window, fast poll") << false << 20;
    QTest::newRow("command line") << true << 20;
    QTest::newRow("command line, window's poll") << true << 500;
}

void TestHandshake::latePromptStillConfigures()
{
    QFETCH(bool, commandLine);
    QFETCH(int, pollMs);
    Bench bench(commandLine);
    QVERIFY(bench.started());
    SimulatedModule &module = bench.module();
    module.setPromptDelay(1800);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> promptsAt;
    QList<qint64> escapesAt;
    QObject::connect(&module, &SimulatedModule::bytesSent, [&](const QByteArray &bytes) {
        if (bytes.startsWith('a'))
            promptsAt << clock.elapsed();
    });
    QObject::connect(&module, &SimulatedModule::bytesReceived, [&](const QByteArray &bytes) {
        if (bytes == "+++")
            escapesAt << clock.elapsed();
    });

    if (commandLine) {
        const auto tool = startTool(bench.dir.path(), {"--port", module.portName(), "--profile", "defaultSTA",
                                                          "--poll", QString::number(pollMs)});
        const Finished finished = waitFor(*tool);
        QCOMPARE(finished.exitCode, 0);
        QVERIFY2(finished.err.contains(QStringLiteral("配置完成，确认通过")), qPrintable(finished.err));
    } else {
        MainWindow &window = *bench.fixture->window;
        MainWindowProbe probe(window);
        probe.recvTimer().start(pollMs);
        click(window, "pushButton_defaultSTA_Cfg");
        ModalCatcher boxes;
        click(window, "pushButton_confirm_auto");
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty() || !probe.conversation().isRunning(), 30000);
        QVERIFY2(boxes.texts.isEmpty(), qPrintable(boxes.texts.join('\n')));
        QCOMPARE(probe.form().statusBar->currentMessage(), QStringLiteral("配置完成，确认通过"));
    }
    QCOMPARE(module.commands(), stationCommands + stationQueries);
    QCOMPARE(module.value(QStringLiteral("WMODE")), QStringLiteral("STA"));
    QCOMPARE(escapesAt.size(), 2);
    QCOMPARE(promptsAt.size(), 2);
}

// Nothing connected, or a module at another rate: the tool writes "+++" and
// nothing else, and both the notice and the end of the run name "+++".
void TestHandshake::silentModuleGetsOnlyTheHandshake_data()
{
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("window") << false;
    QTest::newRow("command line") << true;
}

void TestHandshake::silentModuleGetsOnlyTheHandshake()
{
    QFETCH(bool, commandLine);
    Bench bench(commandLine);
    QVERIFY(bench.started());
    SimulatedModule &module = bench.module();
    module.setPromptDelay(60 * 60 * 1000); // it never prompts

    if (commandLine) {
        const auto tool = startTool(bench.dir.path(), {"--port", module.portName(), "--profile", "defaultSTA",
                                                          "--poll", "20", "--timeout", "4"});
        const Finished finished = waitFor(*tool);
        QCOMPARE(finished.exitCode, 3);
        QVERIFY2(finished.out.contains(QStringLiteral("模块无应答：+++（请检查")), qPrintable(finished.out));
        QVERIFY2(finished.err.contains(QStringLiteral("模块无应答：+++（4 秒）")), qPrintable(finished.err));
    } else {
        MainWindow &window = *bench.fixture->window;
        MainWindowProbe probe(window);
        Conversation::Pauses pauses = probe.conversation().currentPauses();
        pauses.answerNoticeMs = 1000;
        pauses.giveUpMs = 2500;
        probe.conversation().setPauses(pauses);
        click(window, "pushButton_defaultSTA_Cfg");
        QStringList notices;
        connect(&probe.conversation(), &Conversation::answerOverdue, [&](const QString &command) { notices << command; });
        ModalCatcher boxes;
        click(window, "pushButton_confirm_auto");
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.texts.isEmpty(), 15000);
        QCOMPARE(notices, QStringList{"+++"});
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("模块无应答：+++")), qPrintable(boxes.texts.first()));
    }
    QCOMPARE(module.received(), QByteArray("+++"));
    QVERIFY(module.commands().isEmpty());
}

QTEST_MAIN(TestHandshake)
#include "tst_handshake.moc"
