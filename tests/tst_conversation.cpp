// The conversation on its own, with no window and no port: the test plays the
// module, byte by byte and pause by pause, on pauses shortened to a few tens
// of milliseconds. What the module needs is asserted as a lower bound.

#include "conversation.h"
#include "conversationprobe.h"
#include "profiles.h"

#include <QtTest>

namespace {

// Pauses short enough for tables, long enough to tell apart under load.
Conversation::Pauses shortPauses()
{
    Conversation::Pauses pauses;
    pauses.retryMs = 40;
    pauses.restartWaitMs = 120;
    pauses.commandModeSettleMs = 60;
    pauses.quietMs = 150;
    pauses.answerNoticeMs = 300;
    pauses.giveUpMs = 900;
    return pauses;
}

FormValues factoryStation()
{
    FormValues values;
    values.protocol = QStringLiteral("TCP");
    values.staType = QStringLiteral("DHCP");
    QSettings none(QStringLiteral("/nonexistent/settings.ini"), QSettings::IniFormat);
    applyProfile(none, QStringLiteral("defaultSTA"), &values);
    return values;
}

struct Outcome
{
    Conversation::Outcome outcome;
    QString line;
};

// A conversation with a module the test plays: what it writes is kept, what
// it says is recorded.
class Harness
{
public:
    Harness()
    {
        conversation.setPauses(shortPauses());
        conversation.setFormReader([this] { return values; });
        conversation.setWriter([this](const QByteArray &bytes) {
            written += bytes;
            everWritten += bytes;
            return true;
        });
        QObject::connect(&conversation, &Conversation::transcriptLine, [this](const QString &line) { lines << line; });
        QObject::connect(&conversation, &Conversation::statusChanged,
                         [this](const QString &text) { statuses << text; });
        QObject::connect(&conversation, &Conversation::finished,
                         [this](Conversation::Outcome outcome, const QString &message, const QString &detail) {
                             outcomes << Outcome{outcome, detail.isEmpty() ? message : message + "：" + detail};
                         });
        clock.start();
    }

    // What the conversation wrote since the last call.
    QByteArray take() { return std::exchange(written, QByteArray()); }
    // Waits up to `withinMs` for a write and takes it.
    QByteArray next(int withinMs = 3000)
    {
        QDeadlineTimer deadline(withinMs);
        while (written.isEmpty() && !deadline.hasExpired())
            QTest::qWait(5);
        return take();
    }
    // Answers each command of the run with "+ok" until AT+Z is accepted.
    void configureUpToTheRestart()
    {
        conversation.configure();
        while (take() != "AT+Z\r\n")
            conversation.receive("+ok\r\n\r\n");
        conversation.receive("+ok\r\n\r\n");
    }
    ConfigState &state() { return ConversationProbe(conversation).state(); }

    Conversation conversation;
    FormValues values = factoryStation();
    QByteArray written;
    QByteArray everWritten;
    QStringList lines;
    QStringList statuses;
    QList<Outcome> outcomes;
    QElapsedTimer clock;
};

} // namespace

class TestConversation : public QObject
{
    Q_OBJECT

private slots:
    void answerIsJudgedWhenItsLineEnds_data();
    void answerIsJudgedWhenItsLineEnds();
    void pieceWithoutLineEndWaitsForAQuietLine();
    void onlyAnAnswerStopsTheWatch_data();
    void onlyAnAnswerStopsTheWatch();
    void promptAfterOtherBytes_data();
    void promptAfterOtherBytes();
    void bootLineDuringTheRestart();
    void stoppedRunSendsNothingMore_data();
    void stoppedRunSendsNothingMore();
    void aPressAbandonsTheRunAndSaysSo();
    void editedValueIsCheckedWhenItsCommandIsBuilt();
    void keysStayOutOfWhatIsSaid();
    void handshakeGatesTheRun_data();
    void handshakeGatesTheRun();
    void handshakeGatesTheCheck();
    void manualRunWaitsForThePendingHandshake_data();
    void manualRunWaitsForThePendingHandshake();
    void leftCommandModeAwaitsNothing_data();
    void leftCommandModeAwaitsNothing();
    void runKeepsItsPlan();
    void lineFollowsTheUartGiven_data();
    void lineFollowsTheUartGiven();
    void keysOfAnyCipherStayHidden_data();
    void keysOfAnyCipherStayHidden();
    void progressTellsWhatTheModuleGot_data();
    void progressTellsWhatTheModuleGot();
    void eachComparedFieldAlone_data();
    void eachComparedFieldAlone();
    void readingTellsTheModulesSettings_data();
    void readingTellsTheModulesSettings();
};

// An answer cut anywhere, its pieces apart by less than the quiet time: the
// run goes on as if it had come whole, whatever the poll period.
void TestConversation::answerIsJudgedWhenItsLineEnds_data()
{
    QTest::addColumn<int>("checkStep"); // 0: a configuration run at step 2
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<QString>("networkName");
    QTest::addColumn<QByteArray>("next");
    const int gap = shortPauses().quietMs / 3; // a gap inside the line, longer than a fast poll
    const int longPause = shortPauses().quietMs + 150;
    const QByteArray uart("AT+UART=9600,8,1,NONE,NFC\r\n");
    QTest::newRow("+o | k") << 0 << QByteArrayList{"+o", "k\r\n\r\n"} << gap << "lotn" << uart;
    QTest::newRow("byte by byte") << 0 << QByteArrayList{"+", "o", "k", "\r\n"} << gap << "lotn" << uart;
    QTest::newRow("line ends first") << 0 << QByteArrayList{"\r\n", "+ok", "\r\n"} << gap << "lotn" << uart;
    QTest::newRow("echo | answer") << 0 << QByteArrayList{"AT+WMODE=STA\r", "\n+ok\r\n"} << gap << "lotn" << uart;
    QTest::newRow("echo cut | answer") << 0 << QByteArrayList{"AT+WMO", "DE=STA\r\n", "+ok\r\n"} << gap << "lotn"
                                       << uart;
    // A module that pauses inside its acceptance longer than the quiet time:
    // the piece is no answer yet, and waits for the rest of its line.
    QTest::newRow("+o, long pause, k") << 0 << QByteArrayList{"+o", "k\r\n"} << longPause << "lotn" << uart;
    QTest::newRow("+ER, long pause, R") << 0 << QByteArrayList{"+ER", "R=-4\r\n"} << longPause << "lotn"
                                        << QByteArray("AT+WMODE=STA\r\n");
    QTest::newRow("socket inside a field") << 4 << QByteArrayList{"+ok=TCP,SERVER,8899,10.10.", "100.254\r\n"}
                                           << gap << "lotn" << QByteArray("AT+WANN\r\n");
    QTest::newRow("port cut") << 4 << QByteArrayList{"+ok=TCP,SERVER,8", "899,10.10.100.254\r\n"} << gap << "lotn"
                              << QByteArray("AT+WANN\r\n");
    QTest::newRow("empty field") << 6 << QByteArrayList{"+ok=", "lotn\r\n"} << gap << "lotn"
                                 << QByteArray("AT+WSKEY\r\n");
    // A read-back's values may still be coming after a long pause: the
    // answer waits for its line end.
    QTest::newRow("read-back, long pause inside a value") << 3 << QByteArrayList{"+ok=2", "0\r\n"} << longPause
                                                          << "lotn" << QByteArray("AT+NETP\r\n");
    QTest::newRow("read-back, long pause after =") << 6 << QByteArrayList{"+ok=", "lotn\r\n"} << longPause << "lotn"
                                                   << QByteArray("AT+WSKEY\r\n");
    // A line longer than what is kept, then an answer that never ends its line.
    QTest::newRow("5000 bytes of noise, then +ok") << 0 << QByteArrayList{QByteArray(5000, 'x'), "+ok"} << gap
                                                   << "lotn" << uart;
    QTest::newRow("a noise line, then +ok") << 0 << QByteArrayList{QByteArray(5000, 'x') + "\r\n", "+ok"} << gap
                                            << "lotn" << uart;
    // An "a" that continues a cut line is no prompt: nothing is written back.
    QTest::newRow("name cut before its a") << 6 << QByteArrayList{"+ok=", "alpha\r\n"} << gap << "alpha"
                                           << QByteArray("AT+WSKEY\r\n");
}

void TestConversation::answerIsJudgedWhenItsLineEnds()
{
    QFETCH(int, checkStep);
    QFETCH(QByteArrayList, pieces);
    QFETCH(int, gapMs);
    QFETCH(QString, networkName);
    QFETCH(QByteArray, next);
    Harness h;
    h.values.staName = networkName;
    if (checkStep == 0) {
        h.conversation.configure();
        QCOMPARE(h.take(), QByteArray("AT+WMODE=STA\r\n"));
    } else {
        h.state().checkMode = 1;
        h.state().configStep = checkStep;
        ConversationProbe(h.conversation).placeAtState();
    }
    for (const QByteArray &piece : pieces) {
        QVERIFY2(h.take().isEmpty(), piece.constData()); // nothing moves on a piece
        h.conversation.receive(piece);
        QTest::qWait(gapMs);
    }
    QCOMPARE(h.next(), next);
    QVERIFY(h.outcomes.isEmpty());
}

// A module that never ends its line is judged on what it said, once the line
// has been quiet for the quiet time, never sooner.
void TestConversation::pieceWithoutLineEndWaitsForAQuietLine()
{
    Harness h;
    h.conversation.configure();
    h.take();
    QElapsedTimer quiet;
    quiet.start();
    h.conversation.receive("+ok");
    const QByteArray next = h.next();
    QVERIFY2(quiet.elapsed() >= shortPauses().quietMs, qPrintable(QString::number(quiet.elapsed())));
    QVERIFY2(quiet.elapsed() < shortPauses().quietMs + 2000, qPrintable(QString::number(quiet.elapsed())));
    QCOMPARE(next, QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n"));
}

// Noise is no answer: the technician hears of the silence, and the run ends
// after the give-up time, naming what went unanswered. An answer before then
// carries the run on.
void TestConversation::onlyAnAnswerStopsTheWatch_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QByteArray>("noise");
    QTest::addColumn<QString>("silentTo");
    QTest::newRow("noise") << false << QByteArray("\xff\xfe\x80zz\r\n") << "AT+WMODE=STA";
    QTest::newRow("wrong baud rate") << false << QByteArray("\x80\x80\x80\x80") << "AT+WMODE=STA";
    QTest::newRow("nothing") << false << QByteArray() << "AT+WMODE=STA";
    QTest::newRow("no prompt to +++") << true << QByteArray() << "+++";
}

void TestConversation::onlyAnAnswerStopsTheWatch()
{
    QFETCH(bool, automatic);
    QFETCH(QByteArray, noise);
    QFETCH(QString, silentTo);
    Harness h;
    QSignalSpy overdue(&h.conversation, &Conversation::answerOverdue);
    automatic ? h.conversation.configureAutomatically() : h.conversation.configure();
    h.conversation.receive(noise);
    QTRY_COMPARE_WITH_TIMEOUT(h.outcomes.size(), 1, 5000);
    QCOMPARE(overdue.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::NoAnswer);
    QVERIFY2(h.outcomes.first().line.startsWith(QStringLiteral("模块无应答：") + silentTo + QStringLiteral("（")),
             qPrintable(h.outcomes.first().line));
    QVERIFY(h.clock.elapsed() >= shortPauses().giveUpMs);
    QVERIFY(!h.conversation.isRunning());
    h.take();
    h.conversation.receive("+ok\r\n"); // too late: the run has ended
    QTest::qWait(shortPauses().retryMs * 2);
    QVERIFY(h.take().isEmpty());

    Harness late;
    late.conversation.configure();
    late.take();
    QTest::qWait(shortPauses().answerNoticeMs + 50);
    late.conversation.receive("+ok\r\n");
    QCOMPARE(late.take(), QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n"));
    // Past the first write's give-up time, well before the second's: a wait
    // of the whole give-up time raced the second write's own watch.
    QTest::qWait(shortPauses().giveUpMs - shortPauses().answerNoticeMs);
    QVERIFY(late.outcomes.isEmpty());
}

// The prompt "a" alone on the last line of a batch is answered; what came
// before it (left on the line by an earlier run, a boot line) is shown and
// left behind, never taken as an answer.
void TestConversation::promptAfterOtherBytes_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::newRow("left-over acceptance") << QByteArray("+ok\r\n\r\na");
    QTest::newRow("boot line") << QByteArray("ready\r\na");
    QTest::newRow("left-over rejection") << QByteArray("+ERR=-2\r\n\r\na");
    QTest::newRow("at the start") << QByteArray("\r\na");
}

void TestConversation::promptAfterOtherBytes()
{
    QFETCH(QByteArray, batch);
    Harness h;
    h.conversation.configureAutomatically();
    QCOMPARE(h.take(), QByteArray("+++"));
    h.conversation.receive(batch);
    QCOMPARE(h.take(), QByteArray("a"));
    h.conversation.receive("+ok\r\n\r\n");
    QCOMPARE(h.next(), QByteArray("AT+WMODE=STA\r\n"));
    QVERIFY(h.clock.elapsed() >= shortPauses().commandModeSettleMs);
    QCOMPARE(h.state().configStep, 2);
    // Each line of the batch is an entry of its own, blank lines left out.
    QStringList shown;
    for (const QString &line : h.lines.filter(QStringLiteral("RECV:")))
        shown << line.section(QStringLiteral("RECV:"), 1);
    const QStringList batchLines = QString::fromUtf8(batch).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    QCOMPARE(shown.mid(0, batchLines.size()), batchLines);
}

// The line is read during the restart: a boot line is shown and left, the
// prompt after it answered, and the check starts.
void TestConversation::bootLineDuringTheRestart()
{
    Harness h;
    h.configureUpToTheRestart();
    QCOMPARE(h.lines.last(), QStringLiteral("等待重启"));
    QElapsedTimer restart;
    restart.start();
    h.conversation.receive("\r\nready\r\n");
    QVERIFY(h.take().isEmpty());
    QCOMPARE(h.next(), QByteArray("+++"));
    QVERIFY(restart.elapsed() >= shortPauses().restartWaitMs);
    h.conversation.receive("\r\nready\r\n\r\na");
    QCOMPARE(h.take(), QByteArray("a"));
    h.conversation.receive("+ok\r\n");
    QCOMPARE(h.next(), QByteArray("AT+UARTTE\r\n"));
    for (const char *answer : {"+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n", "+ok=DHCP\r\n",
                                     "+ok=lotn\r\n", "+ok=WPA2PSK,AES,pqvh2946\r\n", "+ok=STA\r\n"})
        h.conversation.receive(answer);
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Passed);
    QVERIFY(!h.conversation.isRunning());
}

// Stopped in any wait (the port closed, the window closing): nothing more is
// written, one line says so.
void TestConversation::stoppedRunSendsNothingMore_data()
{
    QTest::addColumn<QString>("wait");
    QTest::newRow("restart wait") << "restart";
    QTest::newRow("settling after +++") << "settle";
    QTest::newRow("before a resend") << "resend";
    QTest::newRow("awaiting an answer") << "answer";
}

void TestConversation::stoppedRunSendsNothingMore()
{
    QFETCH(QString, wait);
    Harness h;
    if (wait == QLatin1String("restart")) {
        h.configureUpToTheRestart();
    } else if (wait == QLatin1String("settle")) {
        h.conversation.configureAutomatically();
        h.take();
        h.conversation.receive("a");
    } else {
        h.conversation.configure();
        if (wait == QLatin1String("resend"))
            h.conversation.receive("+ERR=-4\r\n");
    }
    h.take();
    h.conversation.abort();
    QCOMPARE(h.lines.last(), QStringLiteral("配置已中止"));
    QCOMPARE(h.statuses.last(), QStringLiteral("配置已中止"));
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Aborted);
    h.conversation.receive("+ok\r\n");
    QTest::qWait(shortPauses().restartWaitMs + shortPauses().commandModeSettleMs + shortPauses().giveUpMs);
    QCOMPARE(h.take(), QByteArray());
    QCOMPARE(h.outcomes.size(), 1);
    QVERIFY(!h.conversation.isRunning());
}

// A press during a run abandons it, says so, and the new run starts afresh:
// no old wait fires into it.
void TestConversation::aPressAbandonsTheRunAndSaysSo()
{
    Harness h;
    h.configureUpToTheRestart();
    h.conversation.configureAutomatically();
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Aborted);
    QCOMPARE(h.take(), QByteArray("+++"));
    h.conversation.receive("a");
    QCOMPARE(h.take(), QByteArray("a"));
    h.conversation.receive("+ok");
    QCOMPARE(h.next(), QByteArray("AT+WMODE=STA\r\n"));
    QTest::qWait(shortPauses().restartWaitMs + shortPauses().commandModeSettleMs);
    QCOMPARE(h.take(), QByteArray()); // the abandoned restart sent no "+++"
    QVERIFY(h.conversation.isRunning());
}

// A field edited during the run is checked when its command is built: the
// refused value never goes out, and the run ends as it would have before its
// first byte.
void TestConversation::editedValueIsCheckedWhenItsCommandIsBuilt()
{
    Harness h;
    h.conversation.configure();
    h.conversation.receive("+ok\r\n");
    h.conversation.receive("+ok\r\n");
    h.values.netPort = QStringLiteral("0");
    h.values.staName = QString();
    h.take();
    h.conversation.receive("+ok\r\n"); // the answer that would send AT+NETP
    QCOMPARE(h.take(), QByteArray());
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::BadValue);
    QCOMPARE(h.outcomes.first().line, QStringLiteral("参数错误：端口号须为1到65535的数"));
    h.conversation.receive("+ok\r\n");
    QCOMPARE(h.take(), QByteArray());
}

// Keys stay out of every line said, the module still gets them.
void TestConversation::keysStayOutOfWhatIsSaid()
{
    Harness h;
    h.conversation.setMaskKeys(true);
    h.configureUpToTheRestart();
    QCOMPARE(h.lines.filter(QRegularExpression(QStringLiteral("SEND:AT\\+WSKEY=WPA2PSK,AES,\\*{8}$"))).size(), 1);
    QVERIFY(h.everWritten.contains("AT+WSKEY=WPA2PSK,AES,pqvh2946\r\n"));
    QCOMPARE(h.next(), QByteArray("+++"));
    h.conversation.receive("a");
    h.conversation.receive("+ok\r\n");
    h.take();
    QCOMPARE(h.next(), QByteArray("AT+UARTTE\r\n"));
    for (const char *answer : {"+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n", "+ok=DHCP\r\n",
                                     "+ok=lotn\r\n"})
        h.conversation.receive(answer);
    // The module's own key, cut by polls anywhere, its field's start too.
    for (const char *piece : {"+ok=WPA2PS", "K,AES,pq", "vh29", "467\r\n"})
        h.conversation.receive(piece);
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().line,
             QStringLiteral("配置确认失败：查询 AT+WSKEY，STA WIFI密码：密钥不同，设定为 8 字节，模块为 9 字节"));
    for (const QString &said : h.lines + h.statuses) {
        for (const char *keyPart : {"pq", "vh29", "467", "2946"})
            QVERIFY2(!said.contains(QLatin1String(keyPart)), qPrintable(said));
    }
}

// Nothing but "+++" and the prompt's answer goes out until the module has
// answered the tool's "a", and not before the settling time: whichever comes
// last lets the first command go.
void TestConversation::handshakeGatesTheRun_data()
{
    QTest::addColumn<int>("promptAfterMs"); // after "+++"
    QTest::addColumn<int>("okAfterMs");     // after the tool's "a"
    const int settle = shortPauses().commandModeSettleMs;
    QTest::newRow("prompt and +ok at once") << 0 << 0;
    QTest::newRow("prompt after the settling time") << settle * 3 << 0;
    QTest::newRow("+ok after the settling time") << 0 << settle * 3;
}

void TestConversation::handshakeGatesTheRun()
{
    QFETCH(int, promptAfterMs);
    QFETCH(int, okAfterMs);
    Harness h;
    h.conversation.configureAutomatically();
    QCOMPARE(h.take(), QByteArray("+++"));
    QTest::qWait(promptAfterMs);
    QVERIFY(h.take().isEmpty());
    h.conversation.receive("a");
    QCOMPARE(h.take(), QByteArray("a"));
    QTest::qWait(okAfterMs);
    QVERIFY(h.take().isEmpty());
    QElapsedTimer sinceOk;
    sinceOk.start();
    h.conversation.receive("+ok");
    QCOMPARE(h.next(), QByteArray("AT+WMODE=STA\r\n"));
    QVERIFY(h.clock.elapsed() >= shortPauses().commandModeSettleMs);
    QVERIFY2(sinceOk.elapsed() < shortPauses().commandModeSettleMs + 3000, qPrintable(QString::number(sinceOk.elapsed())));
    // The "+ok" of the handshake answers no command.
    h.conversation.receive("\r\n\r\n");
    QTest::qWait(shortPauses().quietMs + 50);
    QVERIFY(h.take().isEmpty());
    QCOMPARE(h.state().configStep, 2);
}

// After the restart the same: a module that prompts late still gets its
// queries only after its handshake.
void TestConversation::handshakeGatesTheCheck()
{
    Harness h;
    h.configureUpToTheRestart();
    QCOMPARE(h.next(), QByteArray("+++"));
    QTest::qWait(shortPauses().commandModeSettleMs * 3);
    QVERIFY(h.take().isEmpty());
    h.conversation.receive("a");
    QCOMPARE(h.take(), QByteArray("a"));
    QTest::qWait(shortPauses().commandModeSettleMs * 2);
    QVERIFY(h.take().isEmpty());
    h.conversation.receive("+ok\r\n");
    QCOMPARE(h.next(), QByteArray("AT+UARTTE\r\n"));
}

// "一键配置" or the check on the manual tab pressed while a handshake is under
// way (after "进入命令模式", or an automatic run's), or before the module has
// settled after its "+++": nothing goes out until the module has answered and
// settled, and the "+ok" to the tool's "a" answers no command. An automatic
// run under way is abandoned and says so. Command mode left (stopped, the port
// lost) is no handshake to wait for.
void TestConversation::manualRunWaitsForThePendingHandshake_data()
{
    QTest::addColumn<bool>("automatic"); // the handshake is an automatic run's
    QTest::addColumn<bool>("answered");  // the module answered it before the press
    QTest::addColumn<int>("pressAfterMs"); // from the module's answer
    QTest::addColumn<bool>("check");
    QTest::addColumn<QByteArray>("first");
    const int settled = shortPauses().commandModeSettleMs * 2;
    QTest::newRow("command mode, configuration") << false << false << 0 << false << QByteArray("AT+WMODE=STA\r\n");
    QTest::newRow("command mode, check") << false << false << 0 << true << QByteArray("AT+UARTTE\r\n");
    QTest::newRow("command mode answered, configuration")
        << false << true << 0 << false << QByteArray("AT+WMODE=STA\r\n");
    QTest::newRow("command mode answered, check") << false << true << 0 << true << QByteArray("AT+UARTTE\r\n");
    QTest::newRow("command mode answered and settled")
        << false << true << settled << false << QByteArray("AT+WMODE=STA\r\n");
    QTest::newRow("automatic run's handshake") << true << false << 0 << false << QByteArray("AT+WMODE=STA\r\n");
    QTest::newRow("automatic run settling") << true << true << 0 << false << QByteArray("AT+WMODE=STA\r\n");
}

void TestConversation::manualRunWaitsForThePendingHandshake()
{
    QFETCH(bool, automatic);
    QFETCH(bool, answered);
    QFETCH(int, pressAfterMs);
    QFETCH(bool, check);
    QFETCH(QByteArray, first);
    const int settle = shortPauses().commandModeSettleMs;
    Harness h;
    automatic ? h.conversation.configureAutomatically() : h.conversation.enterCommandMode();
    QCOMPARE(h.take(), QByteArray("+++"));
    QElapsedTimer sinceEscape; // started after the "+++", so never longer than the module's wait
    sinceEscape.start();
    if (answered) {
        h.conversation.receive("a");
        h.conversation.receive("+ok");
        QCOMPARE(h.take(), QByteArray("a"));
        QTest::qWait(pressAfterMs);
    }
    QElapsedTimer sincePress;
    sincePress.start();
    check ? h.conversation.checkStatus() : h.conversation.configure();
    QVERIFY(h.conversation.isRunning());
    QCOMPARE(h.outcomes.size(), automatic ? 1 : 0);
    if (automatic)
        QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Aborted);
    if (pressAfterMs >= settle) { // the module was ready: at once
        QCOMPARE(h.take(), first);
        return;
    }
    if (!answered) {
        QTest::qWait(settle * 2);
        QCOMPARE(h.take(), QByteArray());
        h.conversation.receive("a");
        QCOMPARE(h.take(), QByteArray("a"));
        h.conversation.receive("+ok");
    } else {
        QCOMPARE(h.take(), QByteArray()); // the module settles first
    }
    QCOMPARE(h.next(), first);
    QVERIFY2(sinceEscape.elapsed() >= settle, qPrintable(QString::number(sinceEscape.elapsed())));
    if (!answered || automatic) // a pending handshake's settling counts from the press
        QVERIFY(sincePress.elapsed() >= settle);
    h.conversation.receive("\r\n\r\n");
    QTest::qWait(shortPauses().quietMs + 50);
    QCOMPARE(h.take(), QByteArray()); // the handshake's "+ok" moved nothing on
    QCOMPARE(h.outcomes.size(), automatic ? 1 : 0);
}

void TestConversation::leftCommandModeAwaitsNothing_data()
{
    QTest::addColumn<bool>("portLost");
    QTest::newRow("stopped") << false;
    QTest::newRow("port lost") << true;
}

void TestConversation::leftCommandModeAwaitsNothing()
{
    QFETCH(bool, portLost);
    Harness h;
    h.conversation.enterCommandMode();
    QCOMPARE(h.take(), QByteArray("+++"));
    portLost ? h.conversation.portLost() : h.conversation.abort();
    QCOMPARE(h.conversation.phase(), Conversation::Phase::Idle);
    // The technician, the port open again, sent the module to command mode
    // by other means and presses the manual run: it goes out at once.
    h.conversation.configure();
    QCOMPARE(h.take(), QByteArray("AT+WMODE=STA\r\n"));
    h.conversation.abort();
    QTest::qWait(shortPauses().giveUpMs + 200);
    for (const QString &status : qAsConst(h.statuses))
        QVERIFY2(!status.contains(QLatin1String("+++")) || status == QLatin1String("进入命令模式…"), qPrintable(status));
}

// The role page and the device type the form shows when a run starts are
// the run's; switching either during it changes nothing of it, to the end
// of the read-back.
void TestConversation::runKeepsItsPlan()
{
    Harness h;
    h.conversation.configure();
    QByteArrayList sent{h.take()};
    h.conversation.receive("+ok\r\n");
    sent << h.take();
    h.values.rolePage = 0;
    h.values.devType = 2;
    while (!sent.last().startsWith("AT+Z")) {
        h.conversation.receive("+ok\r\n");
        sent << h.take();
    }
    h.conversation.receive("+ok\r\n");
    QCOMPARE(h.next(), QByteArray("+++"));
    h.conversation.receive("a");
    h.take();
    h.conversation.receive("+ok\r\n");
    sent << h.next();
    for (const char *answer : {"+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n", "+ok=DHCP\r\n",
                               "+ok=lotn\r\n"}) {
        h.conversation.receive(answer);
        sent << h.take();
    }
    h.conversation.receive("+ok=WPA2PSK,AES,pqvh2946\r\n");
    sent << h.take();
    h.conversation.receive("+ok=STA\r\n");
    const QByteArrayList expected{"AT+WMODE=STA\r\n", "AT+UART=9600,8,1,NONE,NFC\r\n", "AT+UARTTE=20\r\n",
                                  "AT+NETP=TCP,SERVER,8899,10.10.100.254\r\n", "AT+WANN=DHCP\r\n",
                                  "AT+WSSSID=lotn\r\n", "AT+WSKEY=WPA2PSK,AES,pqvh2946\r\n", "AT+Z\r\n",
                                  "AT+UARTTE\r\n", "AT+NETP\r\n", "AT+WANN\r\n", "AT+WSSSID\r\n", "AT+WSKEY\r\n",
                                  "AT+WMODE\r\n"};
    QCOMPARE(sent, expected);
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Passed);
    // Finished stays finished: a late answer moves nothing.
    h.conversation.receive("+ERR=-1\r\n");
    QCOMPARE(h.outcomes.size(), 1);
}

// The module comes back from its restart at the rate AT+UART gave it: that
// rate is told after the restart wait, before the read-back's "+++". The
// HKT-330 is sent no AT+UART: its line stays as it is.
// The module restarts with the UART setting its AT+UART carried: told once,
// after the restart wait and before the "+++", or when the run is stopped
// after the module took AT+Z; as it went out, whatever the form says since.
void TestConversation::lineFollowsTheUartGiven_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QString>("formRate");
    QTest::addColumn<QString>("rateAfterSending"); // the form's rate once AT+UART is out; empty: unchanged
    QTest::addColumn<bool>("stopInTheRestart");
    QTest::addColumn<QString>("told"); // empty: nothing told
    QTest::newRow("tester: always 9600") << 0 << "115200" << "" << false << "9600,8,1,NONE,NFC";
    QTest::newRow("HKT-330: no AT+UART") << 1 << "57600" << "" << false << "";
    QTest::newRow("USR-W610: the form's rate") << 2 << "57600" << "" << false << "57600,8,1,NONE,NFC";
    QTest::newRow("USR-W610: the rate sent, not the form's since") << 2 << "57600" << "19200" << false
                                                                   << "57600,8,1,NONE,NFC";
    QTest::newRow("stopped in the restart wait") << 2 << "57600" << "" << true << "57600,8,1,NONE,NFC";
}

void TestConversation::lineFollowsTheUartGiven()
{
    QFETCH(int, device);
    QFETCH(QString, formRate);
    QFETCH(QString, rateAfterSending);
    QFETCH(bool, stopInTheRestart);
    QFETCH(QString, told);
    Harness h;
    h.values.devType = device;
    h.values.baudRate = formRate;
    QStringList settings;
    QByteArray writtenWhenTold = "(not told)";
    QObject::connect(&h.conversation, &Conversation::moduleUartChanged, [&](const QString &uart) {
        settings << uart;
        writtenWhenTold = h.written;
    });
    h.conversation.configure();
    for (QByteArray sent = h.take(); sent != "AT+Z\r\n"; sent = h.take()) {
        if (sent.startsWith("AT+UART=") && !rateAfterSending.isEmpty())
            h.values.baudRate = rateAfterSending;
        h.conversation.receive("+ok\r\n\r\n");
    }
    h.conversation.receive("+ok\r\n\r\n");
    QVERIFY(settings.isEmpty()); // not before the module has restarted
    if (stopInTheRestart) {
        h.conversation.abort();
        QCOMPARE(h.outcomes.size(), 1);
        QCOMPARE(settings, QStringList{told});
        QTest::qWait(shortPauses().restartWaitMs + 200);
        QCOMPARE(h.take(), QByteArray()); // nothing more goes out
        QCOMPARE(settings.size(), 1);
        return;
    }
    QCOMPARE(h.next(), QByteArray("+++"));
    QCOMPARE(settings, told.isEmpty() ? QStringList{} : QStringList{told});
    if (!told.isEmpty())
        QCOMPARE(writtenWhenTold, QByteArray()); // before the "+++"
}

// The module's key is hidden by its place, whatever its security, in pieces
// cut anywhere; the mismatch is told by lengths.
void TestConversation::keysOfAnyCipherStayHidden_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::newRow("WPA-PSK with TKIP") << QByteArrayList{"+ok=WPAPSK,TKIP,oldsecret1\r\n"};
    QTest::newRow("open, a key left") << QByteArrayList{"+ok=OPEN,NONE,opensecret\r\n"};
    QTest::newRow("cut in the cipher") << QByteArrayList{"+ok=WPAPSK,TK", "IP,oldsec", "ret1\r\n"};
    QTest::newRow("echoed query first") << QByteArrayList{"AT+WSKEY\r\n+ok=SHARED,WEP-A,", "oldsecret1\r\n"};
    // An answer with fewer fields than the module was given: the key may stand first or second.
    QTest::newRow("the key alone") << QByteArrayList{"+ok=oldsecret1\r\n"};
    QTest::newRow("the key in the cipher's place, cut") << QByteArrayList{"+ok=WPA2PSK,olds", "ecret1", "\r\n"};
}

void TestConversation::keysOfAnyCipherStayHidden()
{
    QFETCH(QByteArrayList, pieces);
    Harness h;
    h.conversation.setMaskKeys(true);
    h.conversation.checkStatus();
    for (const char *answer : {"+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n", "+ok=DHCP\r\n",
                               "+ok=lotn\r\n"})
        h.conversation.receive(answer);
    for (const QByteArray &piece : pieces)
        h.conversation.receive(piece);
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::CheckFailed);
    for (const QString &said : h.lines + h.statuses + QStringList{h.outcomes.first().line}) {
        for (const char *keyPart : {"secret", "ret1", "oldsec"})
            QVERIFY2(!said.contains(QLatin1String(keyPart)), qPrintable(said));
    }
}

// What the module got when a run is cut, in the technician's words.
void TestConversation::progressTellsWhatTheModuleGot_data()
{
    // "+ok" answers before the cut; -1: in the read-back; -2: a check alone, in its handshake
    QTest::addColumn<int>("answers");
    QTest::addColumn<QString>("told");
    QTest::newRow("nothing answered") << 0 << "已设置 0 项，未重启";
    QTest::newRow("three settings") << 3 << "已设置 3 项，未重启";
    QTest::newRow("AT+Z awaiting its answer") << 7 << "已设置 7 项，已发送 AT+Z";
    QTest::newRow("every setting and AT+Z") << 8 << "已发送 AT+Z，模块正在重启";
    QTest::newRow("in the read-back") << -1 << "读回第 2 项时中断";
    QTest::newRow("a check alone, before its read-back") << -2 << "读回开始前中断，未设置任何项";
}

void TestConversation::progressTellsWhatTheModuleGot()
{
    QFETCH(int, answers);
    QFETCH(QString, told);
    Harness h;
    if (answers >= 0) {
        h.conversation.configure();
        for (int i = 0; i < answers; ++i)
            h.conversation.receive("+ok\r\n");
    } else if (answers == -1) {
        h.conversation.checkStatus();
        h.conversation.receive("+ok=20\r\n");
    } else {
        h.conversation.checkAutomatically();
    }
    const RunProgress progress = h.conversation.progress();
    QCOMPARE(progress.told(), told);
    QCOMPARE(progress.settingsTotal, 7);
    QCOMPARE(progress.checksTotal, 6);
    h.conversation.portLost();
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().line, QStringLiteral("串口已断开：配置未完成（%1）").arg(told));
    // An ended run still tells what it had given when it ended.
    QCOMPARE(h.conversation.progress().told(), told);
    QCOMPARE(h.conversation.progress().awaiting, progress.awaiting);
}

// The read-back of a static station, each compared field alone differing
// from what was sent: each is caught and named.
void TestConversation::eachComparedFieldAlone_data()
{
    QTest::addColumn<int>("query"); // its place among the read-back's queries
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("told"); // the start of what the failure names; empty: the answer passes
    QTest::newRow("all as sent") << 2 << QByteArray("+ok=STATIC,192.168.1.50,255.255.255.0,192.168.1.1\r\n") << "";
    QTest::newRow("addressing") << 2 << QByteArray("+ok=DHCP,192.168.1.50,255.255.255.0,192.168.1.1\r\n")
                                << "查询 AT+WANN，STA 获取方式";
    QTest::newRow("address") << 2 << QByteArray("+ok=STATIC,192.168.1.51,255.255.255.0,192.168.1.1\r\n")
                             << "查询 AT+WANN，STA IP地址";
    QTest::newRow("mask") << 2 << QByteArray("+ok=STATIC,192.168.1.50,255.255.0.0,192.168.1.1\r\n")
                          << "查询 AT+WANN，STA 掩码";
    QTest::newRow("gateway") << 2 << QByteArray("+ok=STATIC,192.168.1.50,255.255.255.0,192.168.1.254\r\n")
                             << "查询 AT+WANN，STA 网关";
    QTest::newRow("key's security") << 4 << QByteArray("+ok=WPAPSK,AES,pqvh2946\r\n") << "查询 AT+WSKEY，认证方式";
    QTest::newRow("key's cipher") << 4 << QByteArray("+ok=WPA2PSK,TKIP,pqvh2946\r\n") << "查询 AT+WSKEY，加密算法";
    QTest::newRow("socket's mode") << 1 << QByteArray("+ok=TCP,CLIENT,8899,10.10.100.254\r\n") << "查询 AT+NETP，工作方式";
    QTest::newRow("role kept") << 5 << QByteArray("+ok=AP\r\n") << "查询 AT+WMODE，工作模式：设定为 STA，模块为 AP";
}

void TestConversation::eachComparedFieldAlone()
{
    QFETCH(int, query);
    QFETCH(QByteArray, answer);
    QFETCH(QString, told);
    Harness h;
    h.values.staType = QStringLiteral("STATIC");
    h.values.staIp = QStringLiteral("192.168.1.50");
    h.values.staMask = QStringLiteral("255.255.255.0");
    h.values.staGateway = QStringLiteral("192.168.1.1");
    const QByteArrayList asSent{"+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n",
                                "+ok=STATIC,192.168.1.50,255.255.255.0,192.168.1.1\r\n", "+ok=lotn\r\n",
                                "+ok=WPA2PSK,AES,pqvh2946\r\n"};
    h.conversation.checkStatus();
    for (int i = 0; i < query; ++i)
        h.conversation.receive(asSent.at(i));
    QVERIFY(h.outcomes.isEmpty());
    h.conversation.receive(answer);
    if (told.isEmpty()) {
        QVERIFY(h.outcomes.isEmpty());
        return;
    }
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::CheckFailed);
    QVERIFY2(h.outcomes.first().line.startsWith(QStringLiteral("配置确认失败：") + told), qPrintable(h.outcomes.first().line));
}

// "读取模块配置": the role first, then every setting the module keeps for
// it; nothing is set, the module is not restarted.
void TestConversation::readingTellsTheModulesSettings_data()
{
    QTest::addColumn<QByteArrayList>("answers");
    QTest::addColumn<int>("rolePage");
    QTest::addColumn<QStringList>("settings"); // key=value
    QTest::newRow("station on DHCP")
        << QByteArrayList{"+ok=STA\r\n", "+ok=20\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n",
                          "+ok=DHCP,0.0.0.0,0.0.0.0,0.0.0.0\r\n", "+ok=lotn\r\n", "+ok=WPA2PSK,AES,pqvh2946\r\n"}
        << 1
        << QStringList{"WMODE=STA", "PackTime=20", "Protocol=TCP", "NetPort=8899", "NetIP=10.10.100.254", "=DHCP",
                       "WifiName=lotn", "WifiPassword=pqvh2946"};
    QTest::newRow("static station")
        << QByteArrayList{"+ok=STA\r\n", "+ok=20\r\n", "+ok=UDP,SERVER,9000,10.0.0.2\r\n",
                          "+ok=STATIC,192.168.1.50,255.255.255.0,192.168.1.1\r\n", "+ok=Plant\r\n",
                          "+ok=WPA2PSK,AES,secret99\r\n"}
        << 1
        << QStringList{"WMODE=STA", "PackTime=20", "Protocol=UDP", "NetPort=9000", "NetIP=10.0.0.2", "=STATIC",
                       "IpAddress=192.168.1.50", "Mask=255.255.255.0", "GateWay=192.168.1.1", "WifiName=Plant",
                       "WifiPassword=secret99"};
    QTest::newRow("access point")
        << QByteArrayList{"+ok=AP\r\n", "+ok=50\r\n", "+ok=TCP,SERVER,8899,10.10.100.254\r\n",
                          "+ok=10.10.100.254,255.255.255.0\r\n", "+ok=11BGN,USR-WIFI232-AX,CH1\r\n",
                          "+ok=OPEN,NONE,\r\n"}
        << 0
        << QStringList{"WMODE=AP", "PackTime=50", "Protocol=TCP", "NetPort=8899", "NetIP=10.10.100.254",
                       "IpAddress=10.10.100.254", "Mask=255.255.255.0", "WifiName=USR-WIFI232-AX", "WifiPassword="};
}

void TestConversation::readingTellsTheModulesSettings()
{
    QFETCH(QByteArrayList, answers);
    QFETCH(int, rolePage);
    QFETCH(QStringList, settings);
    Harness h;
    QList<ModuleReading> readings;
    QObject::connect(&h.conversation, &Conversation::moduleRead,
                     [&readings](const ModuleReading &reading) { readings << reading; });
    h.conversation.readModule();
    QCOMPARE(h.take(), QByteArray("+++"));
    h.conversation.receive("a");
    QCOMPARE(h.take(), QByteArray("a"));
    h.conversation.receive("+ok");
    QByteArrayList queries{h.next()};
    for (const QByteArray &answer : answers) {
        h.conversation.receive(answer);
        queries << h.take();
    }
    QCOMPARE(queries.takeLast(), QByteArray());
    for (const QByteArray &query : queries)
        QVERIFY2(!query.contains('='), query.constData()); // nothing is set
    QCOMPARE(readings.size(), 1);
    QCOMPARE(readings.first().rolePage, rolePage);
    QStringList read;
    for (const ModuleSetting &setting : readings.first().settings)
        read << setting.key + "=" + setting.value;
    QCOMPARE(read, settings);
    QCOMPARE(h.outcomes.size(), 1);
    QCOMPARE(h.outcomes.first().outcome, Conversation::Outcome::Passed);
}

QTEST_GUILESS_MAIN(TestConversation)
#include "tst_conversation.moc"
