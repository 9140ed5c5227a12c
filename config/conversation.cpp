// The conversation controller: the command-mode handshake, the start of a
// run, the assembly of answers from what the polls bring, and what each
// answer does.

#include "conversation.h"

#include "keymask.h"
#include "logging.h"

#include <algorithm>

#include <QDebug>
#include <QTime>

namespace {

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

QByteArray withoutLeadingLineEnds(const QByteArray &bytes)
{
    int start = 0;
    while (start < bytes.size() && isLineEnd(bytes.at(start)))
        ++start;
    return bytes.mid(start);
}

} // namespace

Conversation::Conversation(QObject *parent)
    : QObject(parent)
{
    // Precise timers: Qt's coarse ones may fire a few per cent early, and the
    // module takes nothing before its pause is over.
    for (QTimer *timer : {&retryTimer, &phaseTimer, &quietTimer, &noticeTimer, &giveUpTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&quietTimer, &QTimer::timeout, this, &Conversation::judgeKeptAnswer);
    connect(&noticeTimer, &QTimer::timeout, this, &Conversation::noticeMissingAnswer);
    connect(&giveUpTimer, &QTimer::timeout, this, &Conversation::giveUp);
}

Conversation::~Conversation() = default;

FormValues Conversation::form() const
{
    return readForm ? readForm() : FormValues();
}

void Conversation::enterCommandMode()
{
    beginRun();
    running = false; // command mode alone is no run
    reportCommandMode = true;
    handshake();
}

void Conversation::configure()
{
    if (refuseBadValues())
        return;
    beginRun();
    startConfiguration();
}

void Conversation::configureAutomatically()
{
    if (refuseBadValues())
        return;
    beginRun();
    handshake();
    afterPause(phaseTimer, pauses.commandModeSettleMs, [this] { startConfiguration(); });
}

// Not read yet: the read comes with the run's plan.
void Conversation::readModule()
{
    beginRun();
    handshake();
}

RunProgress Conversation::progress() const
{
    RunProgress progress;
    progress.checking = state.checkMode == 1;
    return progress;
}

void Conversation::checkStatus()
{
    beginRun();
    startCheck();
}

// A conversation the user starts replaces whatever was going on: a run still
// under way is abandoned, and says so.
void Conversation::beginRun()
{
    if (running)
        abort();
    stopTimers();
    stopped = false;
    running = true;
    awaitingPrompt = false;
    reportCommandMode = false;
    recvBuffer.clear();
    answerArrived();
}

void Conversation::stopTimers()
{
    for (QTimer *timer : {&retryTimer, &phaseTimer, &quietTimer, &noticeTimer, &giveUpTimer})
        timer->stop();
}

void Conversation::handshake()
{
    state.configStep = 0;
    awaitingPrompt = true;
    // The module leaves data mode on "+++" with no line end; its "a" prompt
    // is answered in receive(). The transcript shows the prompt, not the escape.
    writeAwaitingAnswer(QStringLiteral("+++"), "+++");
}

void Conversation::startConfiguration()
{
    state.checkMode = 0;
    state.configStep = 2;
    state.errCount = 0; // each command gets its three sendings in every run
    const int devType = form().devType;
    // The instruments talk to their module at a fixed rate; the USR-W610
    // takes the rate the profile gives.
    if (devType == 0) {
        emit baudRateChosen(QStringLiteral("9600"));
    } else if (devType == 1) {
        state.configStep = 1; // the HKT-330 first turns the module's echo off
        emit baudRateChosen(QStringLiteral("115200"));
    }
    dispatchConfigStep(state.configStep);
}

// `next` runs once `msec` have passed, unless the conversation was started
// afresh or stopped meanwhile (which stops the timer).
void Conversation::afterPause(QTimer &timer, int msec, std::function<void()> next)
{
    timer.disconnect();
    connect(&timer, &QTimer::timeout, this, std::move(next));
    timer.start(qMax(msec, 0));
}

void Conversation::abort()
{
    const bool wasRunning = running;
    halt();
    if (wasRunning)
        finish(Outcome::Aborted, QStringLiteral("配置已中止"));
}

void Conversation::portLost()
{
    const bool wasRunning = running;
    halt();
    if (wasRunning)
        finish(Outcome::PortLost, QStringLiteral("串口已断开"), QStringLiteral("配置未完成"));
    else
        say(QStringLiteral("串口已断开"));
}

// Nothing more happens until a new conversation starts: no wait runs on, no
// answer moves anything.
void Conversation::halt()
{
    running = false;
    stopTimers();
    stopped = true;
    recvBuffer.clear();
    answerArrived();
}

// An acceptance or a rejection of a set command.
bool Conversation::holdsAnswer(const QByteArray &text)
{
    return text.contains("+ok") || text.contains("+OK") || text.contains("+ERR");
}

bool Conversation::awaitingAnswer() const
{
    return state.configStep != 0 && !stopped;
}

void Conversation::receive(const QByteArray &batch)
{
    if (batch.isEmpty())
        return;
    qCDebug(lcDialogue) << "recvDataSize:" << recvBuffer.size() << " info:" << batch;
    // Decoded with its length, so that a NUL byte does not cut the line short.
    const QString text = QString::fromUtf8(batch.constData(), batch.size());
    stampedLine(QStringLiteral("RECV"), maskKeys ? recvKeyMask.apply(text) : text);

    QByteArray received = batch;
    if (answerPrompt(batch, &received)) {
        write("a");
        awaitingPrompt = false;
        if (commandInFlight == QLatin1String("+++")) {
            answerArrived();
            if (reportCommandMode) {
                reportCommandMode = false;
                emit statusChanged(QStringLiteral("已进入命令模式"));
                emit commandModeEntered();
            }
        }
    }
    atLineStart = received.isEmpty() ? atLineStart : isLineEnd(received.back());
    if (!awaitingAnswer()) {
        recvBuffer.clear();
        return;
    }
    recvBuffer += received;
    if (holdsWholeAnswer(recvBuffer)) {
        quietTimer.stop();
        handleAnswer(std::exchange(recvBuffer, QByteArray()));
    } else if (answerText(recvBuffer).isEmpty()) {
        recvBuffer.clear(); // line ends, or an echo whose line has ended: no answer yet
    } else {
        // A line that never ends is kept to its last stretch: noise must not
        // grow without bound.
        if (recvBuffer.size() > Timing::maxKeptBytes)
            recvBuffer = recvBuffer.right(Timing::maxKeptBytes);
        quietTimer.start(pauses.quietMs);
    }
}

// The module's command-mode prompt "a": at the start of a line (after the line
// ends of an earlier answer, or as the first byte when "+++" awaits it), or
// alone on the last line of a batch after whatever the module said before it
// (a boot line, a left-over answer). An "a" that continues a line cut by a
// poll ("+ok=" | "alpha") is no prompt. What came before the prompt belongs to
// an earlier exchange and is left behind; `afterPrompt` is what followed it.
bool Conversation::answerPrompt(const QByteArray &batch, QByteArray *afterPrompt)
{
    const QByteArray content = withoutLeadingLineEnds(batch);
    const bool lineStart = awaitingPrompt || atLineStart || content.size() < batch.size();
    if (content.startsWith('a') && lineStart) {
        recvBuffer.clear();
        *afterPrompt = content.mid(1);
        return true;
    }
    if (batch.size() >= 2 && batch.endsWith('a') && isLineEnd(batch.at(batch.size() - 2))) {
        recvBuffer.clear();
        afterPrompt->clear();
        return true;
    }
    return false;
}

// The answer in what was received: without the line ends before it and
// without the module's echo of the command just sent.
QByteArray Conversation::answerText(const QByteArray &received) const
{
    QByteArray text = withoutLeadingLineEnds(received);
    const QByteArray echoLine = text.left(lastCommand.size() + 1);
    if (!lastCommand.isEmpty() && text.startsWith(lastCommand) && echoLine.size() > lastCommand.size()
        && isLineEnd(echoLine.back()))
        text = withoutLeadingLineEnds(text.mid(lastCommand.size()));
    return text;
}

// An answer is whole once a line of it has ended.
bool Conversation::holdsWholeAnswer(const QByteArray &received) const
{
    const QByteArray answer = answerText(received);
    return answer.contains('\r') || answer.contains('\n');
}

// The line has been quiet: a module that never ends its line is judged on
// what it said. In a configuration run a piece that holds no answer yet ("+o"
// before a long pause) waits for the rest of its line.
void Conversation::judgeKeptAnswer()
{
    if (recvBuffer.isEmpty())
        return;
    if (state.checkMode == 0 && !holdsAnswer(answerText(recvBuffer)))
        return;
    handleAnswer(std::exchange(recvBuffer, QByteArray()));
}

void Conversation::handleAnswer(const QByteArray &received)
{
    const QByteArray answer = answerText(received);
    if (answer.isEmpty() || !awaitingAnswer())
        return;
    if (state.checkMode == 1) {
        answerArrived();
        judgeReply(answer);
        return;
    }
    // Only an answer stops the watch: noise on the line (a wrong baud rate)
    // leaves the module as silent as it was.
    if (holdsAnswer(answer))
        answerArrived();
    handleConfigAnswer(answer);
}

void Conversation::handleConfigAnswer(const QByteArray &answer)
{
    if (answer.contains("+ok") || answer.contains("+OK")) {
        ++state.configStep;
        state.errCount = 0;
        dispatchConfigStep(state.configStep);
    }
    if (answer.contains("+ERR") && !stopped) {
        ++state.errCount;
        if (state.errCount >= Timing::maxSendings) {
            stop(Outcome::Rejected, QStringLiteral("设置失败"),
                 QStringLiteral("命令 %1，模块应答 %2")
                     .arg(QString::fromUtf8(lastCommand), QString::fromUtf8(answer).simplified()));
            return;
        }
        const int rejectedStep = state.configStep;
        afterPause(retryTimer, pauses.retryMs, [this, rejectedStep] {
            // An answer during the wait has already moved the run on: sending
            // now would repeat a command.
            if (!stopped && state.checkMode == 0 && state.configStep == rejectedStep)
                dispatchConfigStep(state.configStep);
        });
    }
}

// Sends the command of `step` from the sequence that the Wi-Fi role page and
// the device type select at this moment.
void Conversation::dispatchConfigStep(int step)
{
    const FormValues values = form();
    state.devType = values.devType;
    state.wifiMode = values.rolePage == 0 ? 0 : 1;
    if (values.devType < 0 || values.devType > 2)
        return;
    const bool w610 = values.devType == 2;
    if (values.rolePage == 0)
        w610 ? apConfigStepW610(step) : apConfigStep(step);
    else if (values.rolePage == 1)
        w610 ? staConfigStepW610(step) : staConfigStep(step);
}

// The one send path of every AT command: UTF-8 text plus CR LF, then a SEND
// line in the transcript.
void Conversation::sendCommand(const QString &command)
{
    if (command.isEmpty())
        return;
    // The module takes one command per line: a field holding a line break
    // would put a second command on the wire.
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n'))) {
        stop(Outcome::Rejected, QStringLiteral("设置失败"),
             QStringLiteral("命令 %1 的参数含换行，未发送").arg(command.section(QLatin1Char('='), 0, 0)));
        return;
    }
    lastCommand = command.toUtf8();
    sendAwaitingAnswer(command, lastCommand + "\r\n");
}

// Writes what the module must answer, logs it as a SEND line and watches for
// the answer.
void Conversation::sendAwaitingAnswer(const QString &shown, const QByteArray &bytes)
{
    if (writeAwaitingAnswer(shown, bytes))
        stampedLine(QStringLiteral("SEND"), shown);
}

// A closed port writes nothing; the transcript says so, without the
// command's values (they may hold a key). The watch runs either way, so a run
// that cannot reach its module still ends.
bool Conversation::writeAwaitingAnswer(const QString &shown, const QByteArray &bytes)
{
    const bool written = write && write(bytes);
    if (bytes == "+++")
        awaitingPrompt = true;
    if (!written)
        say(QStringLiteral("串口未打开，未发送：%1").arg(shown.section(QLatin1Char('='), 0, 0)));
    expectAnswerTo(shown);
    return written;
}

// Called for each write that the module must answer: a command, a query, or
// "+++" awaiting its "a". The status tells where the conversation is.
void Conversation::expectAnswerTo(const QString &command)
{
    commandInFlight = command;
    if (pauses.answerNoticeMs < pauses.giveUpMs)
        noticeTimer.start(pauses.answerNoticeMs);
    giveUpTimer.start(pauses.giveUpMs);
    if (command == QLatin1String("+++"))
        emit statusChanged(QStringLiteral("进入命令模式…"));
    else if (state.checkMode == 1)
        emit statusChanged(QStringLiteral("正在确认配置：%1").arg(command));
    else
        emit statusChanged(withoutKeys(QStringLiteral("正在配置（第%1步）：%2").arg(state.configStep).arg(command)));
}

void Conversation::answerArrived()
{
    noticeTimer.stop();
    giveUpTimer.stop();
    commandInFlight.clear();
}

// The conversation keeps waiting: a late answer still counts. The notice
// comes once for each write, since only a new write starts the watch again.
void Conversation::noticeMissingAnswer()
{
    if (commandInFlight.isEmpty() || stopped)
        return;
    say(QStringLiteral("模块无应答：%1（请检查串口、波特率和模块是否通电）").arg(commandInFlight));
    emit answerOverdue(commandInFlight);
}

// No answer to the same write for the give-up time ends the run. A module
// that never answered the handshake is named by it, whatever went out after.
void Conversation::giveUp()
{
    if (commandInFlight.isEmpty() || stopped)
        return;
    const QString silentTo = awaitingPrompt ? QStringLiteral("+++") : commandInFlight;
    const int seconds = (pauses.giveUpMs + 999) / 1000;
    stop(Outcome::NoAnswer, QStringLiteral("模块无应答：%1（%2 秒）").arg(silentTo).arg(seconds), QString());
}

void Conversation::say(const QString &line)
{
    emit transcriptLine(withoutKeys(line));
    emit statusChanged(withoutKeys(line));
}

// "[hh:mm:ss]SEND:..." or "[hh:mm:ss]RECV:...".
void Conversation::stampedLine(const QString &kind, const QString &text)
{
    emit transcriptLine(withoutKeys(QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                                    + QLatin1Char(']') + kind + QLatin1Char(':') + text));
}

// The keys out of what is said, when a shared log is listening.
QString Conversation::withoutKeys(const QString &text) const
{
    return maskKeys ? ::withoutKeys(text, form()) : text;
}

void Conversation::finish(Outcome outcome, const QString &message, const QString &detail,
                          const QList<RefusedValue> &refused)
{
    running = false;
    say(detail.isEmpty() ? message : message + QStringLiteral("：") + detail);
    emit finished(outcome, message, detail, refused);
}

// The conversation stops where it is (state Stopped) until another starts;
// the state is set before anyone is told, so whatever the driver does on
// hearing it (a message box runs an event loop) finds it stopped.
void Conversation::stop(Outcome outcome, const QString &message, const QString &detail,
                        const QList<RefusedValue> &refused)
{
    state.checkMode = 0;
    state.configStep = 1;
    state.errCount = 0;
    stopped = true;
    recvBuffer.clear();
    stopTimers();
    answerArrived();
    finish(outcome, message, detail, refused);
}

// Refuses a run before its first byte when a value it would carry is one the
// module would not take.
bool Conversation::refuseBadValues()
{
    QList<RefusedValue> refused = refusedValues(form());
    if (refused.isEmpty())
        return false;
    const auto rank = [this](const RefusedValue &value) {
        const int index = fieldOrder.indexOf(value.field);
        return index < 0 ? fieldOrder.size() : index;
    };
    std::stable_sort(refused.begin(), refused.end(),
                     [&rank](const RefusedValue &a, const RefusedValue &b) { return rank(a) < rank(b); });
    abort(); // the refused press still abandons the run under way
    finish(Outcome::BadValue, refusalMessage(refused), QString(), refused);
    return true;
}
