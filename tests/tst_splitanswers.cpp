// A serial line hands an answer over in pieces, and a poll can fall between
// any two of its bytes. Every answer of complete runs is cut at every point
// and fed to the tool as two batches on two polls: each run must send exactly
// the commands of an uncut run and end with a passed check.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

class TestSplitAnswers : public QObject
{
    Q_OBJECT

private slots:
    void everySplitPoint_data();
    void everySplitPoint();
};

namespace {

// The module's side, answering each write of the tool at once: "+++" with
// "a", the tool's "a" with "+ok", a set command with an acceptance, a query
// with the stored values. AT+E=off ends the echo; a restart brings it back.
class ScriptedModule
{
public:
    ScriptedModule(bool echoAtStart, QByteArray acceptance)
        : echoAtStart(echoAtStart)
        , echo(echoAtStart)
        , acceptance(std::move(acceptance))
    {
    }

    void take(const QByteArray &bytes)
    {
        pendingInput += bytes;
        if (pendingInput == "+++" || pendingInput == "a") {
            answers << (pendingInput == "+++" ? QByteArray("a") : QByteArray("+ok"));
            pendingInput.clear();
            return;
        }
        int end;
        while ((end = pendingInput.indexOf("\r\n")) >= 0) {
            const QByteArray command = pendingInput.left(end);
            pendingInput.remove(0, end + 2);
            commands << QString::fromUtf8(command);
            answers << (echo ? command + "\r\n" : QByteArray()) + answerTo(command) + "\r\n\r\n";
        }
    }

    QList<QByteArray> answers; // not yet handed to the tool
    QStringList commands;

private:
    QByteArray answerTo(const QByteArray &command)
    {
        const QByteArray body = command.mid(3);
        const int equals = body.indexOf('=');
        if (body == "Z") {
            echo = echoAtStart;
            return acceptance;
        }
        if (equals < 0)
            return "+ok=" + values.value(body);
        if (body == "E=off")
            echo = false;
        values[body.left(equals)] = body.mid(equals + 1);
        return acceptance;
    }

    const bool echoAtStart;
    bool echo;
    const QByteArray acceptance;
    QByteArray pendingInput;
    QHash<QByteArray, QByteArray> values;
};

struct RunResult
{
    QStringList commands;
    QStringList messages;
    bool checkPassed = false;
    QList<int> answerLengths; // of each answer handed over, in order
};

// One automatic run, with answer number `cutAnswer` cut after `cutAt` bytes
// (no cut when cutAnswer is negative).
RunResult runWithCut(LineFixture &fx, bool echo, const QByteArray &acceptance, int cutAnswer, int cutAt)
{
    ScriptedModule module(echo, acceptance);
    const auto connection = QObject::connect(fx.window.get(), &MainWindow::bytesSentToModule,
                                             [&module](const QByteArray &bytes) { module.take(bytes); });
    ModalCatcher boxes;
    RunResult result;
    const auto finished = [&] {
        return !boxes.texts.isEmpty() || fx.probe->stopped()
               || (fx.probe->checkMode() == 1 && fx.probe->configStep() >= 9);
    };
    click(*fx.window, "pushButton_confirm_auto");
    QElapsedTimer clock;
    clock.start();
    while (!finished() && clock.elapsed() < 5000) {
        if (module.answers.isEmpty()) {
            // One pass at a time: the module's answer to a write goes in
            // before the next timer of the conversation fires, as on a line.
            QCoreApplication::processEvents();
            continue;
        }
        const QByteArray answer = module.answers.takeFirst();
        result.answerLengths << answer.size();
        if (result.answerLengths.size() - 1 == cutAnswer) {
            fx.probe->serialRecv(answer.left(cutAt));
            fx.probe->serialRecv(answer.mid(cutAt));
        } else {
            fx.probe->serialRecv(answer);
        }
    }
    QObject::disconnect(connection);
    result.commands = module.commands;
    result.messages = boxes.texts;
    result.checkPassed = fx.probe->checkMode() == 1 && fx.probe->configStep() >= 9;
    return result;
}

} // namespace

void TestSplitAnswers::everySplitPoint_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("staticAddress");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("acceptance");
    QTest::addColumn<QStringList>("commands");

    const QStringList apTail{"AT+NETP=TCP,SERVER,8899,10.10.100.254", "AT+LANN=10.10.100.254,255.255.255.0",
                             "AT+WAP=11BGN,LPAK-3530,CH6", "AT+WAKEY=WPA2PSK,AES,WQZR5173", "AT+Z",
                             "AT+UARTTE", "AT+NETP", "AT+LANN", "AT+WAP", "AT+WAKEY", "AT+WMODE"};
    const QStringList ap = QStringList{"AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTTE=20"} + apTail;
    const QStringList sta{"AT+E=off", "AT+WMODE=STA", "AT+UARTTE=20", "AT+NETP=TCP,SERVER,8899,10.10.100.254",
                          "AT+WANN=DHCP", "AT+WSSSID=lotn", "AT+WSKEY=WPA2PSK,AES,pqvh2946", "AT+Z",
                          "AT+UARTTE", "AT+NETP", "AT+WANN", "AT+WSSSID", "AT+WSKEY", "AT+WMODE"};
    const QStringList staticW610{"AT+WMODE=STA", "AT+UART=9600,8,1,NONE,NFC", "AT+UARTFT=20",
                                 "AT+NETP=TCP,SERVER,8899,10.10.100.254",
                                 "AT+WANN=STATIC,10.10.100.254,255.255.255.0,255.255.255.0", "AT+WSSSID=lotn",
                                 "AT+WSKEY=WPA2PSK,AES,pqvh2946", "AT+Z", "AT+WSSSID", "AT+WSKEY", "AT+WMODE"};
    const QByteArray ok("+ok"), OK("+OK");
    QTest::newRow("ap-tester") << "pushButton_defaultAP_Cfg" << 0 << false << false << ok << ap;
    QTest::newRow("ap-tester-echo") << "pushButton_defaultAP_Cfg" << 0 << false << true << ok << ap;
    QTest::newRow("ap-tester-OK") << "pushButton_defaultAP_Cfg" << 0 << false << false << OK << ap;
    QTest::newRow("sta-hkt330-echo") << "pushButton_defaultSTA_Cfg" << 1 << false << true << ok << sta;
    QTest::newRow("sta-hkt330-OK") << "pushButton_defaultSTA_Cfg" << 1 << false << false << OK << sta;
    QTest::newRow("sta-w610-static") << "pushButton_customSTA" << 2 << true << false << ok << staticW610;
    QTest::newRow("sta-w610-static-echo") << "pushButton_customSTA" << 2 << true << true << OK << staticW610;
}

void TestSplitAnswers::everySplitPoint()
{
    QFETCH(QString, profile);
    QFETCH(int, device);
    QFETCH(bool, staticAddress);
    QFETCH(bool, echo);
    QFETCH(QByteArray, acceptance);
    QFETCH(QStringList, commands);

    LineFixture fx;
    fx.startWindow();
    fx.probe->setPauses(0, 0, 1);
    click(*fx.window, qPrintable(profile));
    fx.probe->form().comboBox_devType->setCurrentIndex(device);
    if (staticAddress)
        fx.probe->form().comboBox_STA_type->setCurrentIndex(1);

    const RunResult uncut = runWithCut(fx, echo, acceptance, -1, 0);
    QCOMPARE(uncut.commands, commands);
    QVERIFY(uncut.checkPassed);

    // Replays the run with each answer cut at every point in turn.
    for (int answer = 0; answer < uncut.answerLengths.size(); ++answer) {
        for (int cutAt = 1; cutAt < uncut.answerLengths.at(answer); ++cutAt) {
            const RunResult cut = runWithCut(fx, echo, acceptance, answer, cutAt);
            const QString where = QStringLiteral("answer %1 cut after %2 bytes").arg(answer).arg(cutAt);
            QVERIFY2(cut.messages.isEmpty(), qPrintable(where + ": " + cut.messages.join(' ')));
            QVERIFY2(cut.checkPassed, qPrintable(where));
            QVERIFY2(cut.commands == commands, qPrintable(where + ": " + cut.commands.join(" | ")));
        }
    }
}

QTEST_MAIN(TestSplitAnswers)
#include "tst_splitanswers.moc"
