// The conversation controller: the command-mode handshake that gates every
// run, the phases of a run, the assembly of answers from what the polls
// bring, the watch on missing answers and the one way a run ends.

#include "conversation.h"

#include "keymask.h"
#include "logging.h"

#include <algorithm>

#include <QDebug>
#include <QRegularExpression>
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

bool accepts(const QByteArray &text)
{
    return text.contains("+ok") || text.contains("+OK");
}

// An acceptance or a rejection.
bool holdsAnswer(const QByteArray &text)
{
    return accepts(text) || text.contains("+ERR");
}

// A batch as the transcript shows it: each line the module ended (or began)
// an entry of its own, without the blank lines its line ends make (the module
// ends every answer with CR LF CR LF).
QStringList shownLines(const QString &text)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    return text.split(lineEnds, Qt::SkipEmptyParts);
}

} // namespace

Conversation::Conversation(QObject *parent)
    : QObject(parent)
{
    // Precise timers: Qt's coarse ones may fire a few per cent early, and the
    // module takes nothing before its pause is over.
    for (QTimer *timer : {&retryTimer, &phaseTimer, &settleTimer, &quietTimer, &noticeTimer, &giveUpTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&quietTimer, &QTimer::timeout, this, &Conversation::judgeKeptAnswer);
    connect(&noticeTimer, &QTimer::timeout, this, &Conversation::noticeMissingAnswer);
    connect(&giveUpTimer, &QTimer::timeout, this, &Conversation::giveUp);
    connect(&settleTimer, &QTimer::timeout, this, [this] {
        settled = true;
        if (currentPhase == Phase::Settling)
            afterHandshake();
    });
}

Conversation::~Conversation() = default;

FormValues Conversation::form() const
{
    return readForm ? readForm() : FormValues();
}

bool Conversation::isRunning() const
{
    switch (currentPhase) {
    case Phase::Idle:
    case Phase::Passed:
    case Phase::Failed:
    case Phase::Aborted:
        return false;
    case Phase::Handshake:
    case Phase::Settling:
        return goal != Goal::CommandMode; // command mode alone is no run
    default:
        return true;
    }
}

// The one place the phase changes, with the window's view kept in step.
void Conversation::moveTo(Phase next)
{
    qCDebug(lcDialogue) << "phase" << currentPhase << "->" << next;
    currentPhase = next;
    switch (next) {
    case Phase::Handshake:
    case Phase::Settling:
        state.configStep = 0;
        break;
    case Phase::Restarting:
        state.configStep = 10; // the restart hand-over
        break;
    case Phase::Configuring:
    case Phase::Resending:
        state.checkMode = 0;
        break;
    case Phase::Checking:
    case Phase::Reading:
        state.checkMode = 1;
        break;
    case Phase::Idle:
    case Phase::Passed:
    case Phase::Failed:
    case Phase::Aborted:
        break;
    }
}

void Conversation::enterCommandMode()
{
    beginRun(Goal::CommandMode);
    handshake();
}

void Conversation::configure()
{
    const RunPlan plan = RunPlan::forForm(form());
    if (refuseBadValues(plan))
        return;
    if (joinHandshake(Goal::Configure, plan))
        return;
    beginRun(Goal::Configure, plan);
    startConfiguration();
}

void Conversation::configureAutomatically()
{
    const RunPlan plan = RunPlan::forForm(form());
    if (refuseBadValues(plan))
        return;
    beginRun(Goal::Configure, plan);
    handshake();
}

void Conversation::checkStatus()
{
    const RunPlan plan = RunPlan::forForm(form());
    if (joinHandshake(Goal::Check, plan))
        return;
    beginRun(Goal::Check, plan);
    startCheck();
}

void Conversation::checkAutomatically()
{
    beginRun(Goal::Check, RunPlan::forForm(form()));
    handshake();
}

void Conversation::readModule()
{
    beginRun(Goal::Read, RunPlan::forForm(form()));
    handshake();
}

// A conversation the user starts replaces whatever was going on: a run still
// under way is abandoned, and says so. The new run has `plan` for its own.
void Conversation::beginRun(Goal newGoal, const RunPlan &plan)
{
    if (isRunning())
        abort();
    stopTimers();
    answerArrived();
    recvBuffer.clear();
    goal = newGoal;
    runPlan = plan;
    runWrote = false;
    promptWasAnswered = handshakeWasAnswered = settled = false;
    settingsAccepted = 0;
    restartSent = false;
    uartSent.clear();
    uartGiven.clear();
    uartFollowed = false;
    checksDone = 0;
    queryInFlight = nullptr;
    queries.clear();
    reading = ModuleReading();
    state.errCount = 0; // each command gets its three sendings in every run
    moveTo(Phase::Idle);
}

// A run on the manual tab pressed while a handshake is under way (command
// mode asked for, or an automatic run's): the run under way is abandoned and
// says so, and the new run joins the handshake. Its first write goes once the
// module has answered the tool's "a" and settled (counted from the press).
// Sent at once, it would reach a module not yet in command mode, and the
// "+ok" to the tool's "a" would pass for its answer.
// Command mode answered sooner than the settling time after its "+++": the
// run waits out the rest of it.
bool Conversation::joinHandshake(Goal newGoal, const RunPlan &plan)
{
    const Phase at = currentPhase;
    const bool answeredUnsettled = at == Phase::Idle && goal == Goal::CommandMode && handshakeWasAnswered
                                   && sinceEscape.isValid() && sinceEscape.elapsed() < pauses.commandModeSettleMs;
    if (at != Phase::Handshake && at != Phase::Settling && !answeredUnsettled)
        return false;
    const qint64 settleMs = answeredUnsettled ? pauses.commandModeSettleMs - sinceEscape.elapsed()
                                              : pauses.commandModeSettleMs;
    const bool promptAnswered = promptWasAnswered;
    beginRun(newGoal, plan);
    runWrote = true; // the "+++"
    promptWasAnswered = promptAnswered;
    handshakeWasAnswered = at != Phase::Handshake;
    moveTo(at == Phase::Handshake ? Phase::Handshake : Phase::Settling);
    if (at == Phase::Handshake)
        expectAnswerTo(QStringLiteral("+++"));
    settleTimer.start(int(qMax<qint64>(settleMs, 0)));
    return true;
}

void Conversation::stopTimers()
{
    for (QTimer *timer : {&retryTimer, &phaseTimer, &settleTimer, &quietTimer, &noticeTimer, &giveUpTimer})
        timer->stop();
}

// The module leaves data mode on "+++" with no line end and prompts "a"; the
// tool answers "a" and the module says "+ok". Nothing else goes out until
// it has, and not before the module has settled.
void Conversation::handshake()
{
    promptWasAnswered = handshakeWasAnswered = settled = false;
    moveTo(Phase::Handshake);
    // The transcript shows the prompt, not the escape.
    writeAwaitingAnswer(QStringLiteral("+++"), "+++");
    sinceEscape.start();
    if (goal != Goal::CommandMode)
        settleTimer.start(qMax(pauses.commandModeSettleMs, 0));
}

void Conversation::promptAnswered()
{
    write("a");
    promptWasAnswered = true;
    recvBuffer.clear(); // what came with the prompt answers nothing of the tool's
}

void Conversation::handshakeAnswered()
{
    handshakeWasAnswered = true;
    answerArrived();
    if (goal == Goal::CommandMode) {
        moveTo(Phase::Idle);
        emit statusChanged(QStringLiteral("已进入命令模式"));
        emit commandModeEntered();
        return;
    }
    if (settled)
        afterHandshake();
    else
        moveTo(Phase::Settling);
}

void Conversation::afterHandshake()
{
    switch (goal) {
    case Goal::Configure:
        if (restartSent)
            startCheck();
        else
            startConfiguration();
        return;
    case Goal::Check:
        startCheck();
        return;
    case Goal::Read:
        startReading();
        return;
    case Goal::CommandMode:
        return;
    }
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
    if (isRunning())
        end(Outcome::Aborted, QStringLiteral("配置已中止"));
    else
        leaveHandshake();
}

void Conversation::portLost()
{
    if (isRunning()) {
        end(Outcome::PortLost, QStringLiteral("串口已断开"),
            QStringLiteral("配置未完成（%1）").arg(progress().told()));
    } else {
        leaveHandshake();
        say(QStringLiteral("串口已断开"));
    }
}

// Outside a run only command mode may be under way: left, it awaits nothing,
// so that a run pressed next does not join a handshake that has gone.
void Conversation::leaveHandshake()
{
    stopTimers();
    answerArrived();
    sinceEscape.invalidate();
    if (currentPhase == Phase::Handshake || currentPhase == Phase::Settling)
        moveTo(Phase::Idle);
}

// A run that has ended tells what it had given when it ended: its end
// leaves nothing awaited and, for a failure, the view reset.
RunProgress Conversation::progress() const
{
    switch (currentPhase) {
    case Phase::Passed:
    case Phase::Failed:
    case Phase::Aborted:
        return endedProgress;
    default:
        return liveProgress();
    }
}

RunProgress Conversation::liveProgress() const
{
    RunProgress progress;
    const FormValues values = form();
    for (const PlanStep *step : runPlan.runSteps(values)) {
        if (step->kind == StepKind::Setting)
            ++progress.settingsTotal;
    }
    progress.settingsAccepted = settingsAccepted;
    progress.restartSent = restartSent;
    const PlanStep *step = runPlan.stepFrom(state.configStep, values);
    progress.restartUnanswered = currentPhase == Phase::Configuring && step && step->kind == StepKind::Restart;
    progress.checkOnly = goal == Goal::Check;
    progress.checking = currentPhase == Phase::Checking || (restartSent && checksDone > 0);
    progress.checksDone = checksDone;
    progress.checksTotal = runPlan.checkQueries(values).size();
    progress.awaiting = commandInFlight.section(QLatin1Char('='), 0, 0);
    return progress;
}

// Once per run, when the module has taken AT+Z after an AT+UART.
void Conversation::tellModuleUart()
{
    if (uartGiven.isEmpty() || uartFollowed)
        return;
    uartFollowed = true;
    emit moduleUartChanged(uartGiven);
}

bool Conversation::awaitingAnswer() const
{
    switch (currentPhase) {
    case Phase::Handshake:
        return promptWasAnswered;
    case Phase::Configuring:
    case Phase::Checking:
    case Phase::Reading:
        return true;
    default:
        return false;
    }
}

void Conversation::receive(const QByteArray &batch)
{
    if (batch.isEmpty())
        return;
    qCDebug(lcDialogue) << "recvDataSize:" << recvBuffer.size() << " info:" << batch;
    // Decoded with its length, so that a NUL byte does not cut the line short.
    const QString text = QString::fromUtf8(batch.constData(), batch.size());
    for (const QString &line : shownLines(maskKeys ? recvKeyMask.apply(text) : text))
        stampedLine(QStringLiteral("RECV"), line);

    QByteArray received = batch;
    const bool prompt = answerPrompt(batch, &received);
    atLineStart = received.isEmpty() ? atLineStart : isLineEnd(received.back());
    if (prompt) {
        promptAnswered();
        // Bytes that came with the prompt were sent before the tool's "a":
        // they answer nothing.
        return;
    }
    if (!awaitingAnswer()) {
        recvBuffer.clear();
        return;
    }
    recvBuffer += received;
    QByteArray answer;
    if (takeAnswer(&answer, false)) {
        quietTimer.stop();
        handleAnswer(answer);
        return;
    }
    // A line that never ends is kept to its last stretch: noise must not
    // grow without bound.
    if (recvBuffer.size() > Timing::maxKeptBytes)
        recvBuffer = recvBuffer.right(Timing::maxKeptBytes);
    if (!withoutLeadingLineEnds(recvBuffer).isEmpty())
        quietTimer.start(pauses.quietMs);
}

// The module's command-mode prompt "a": at the start of a line (after the line
// ends of an earlier answer, or as the first byte when "+++" awaits it), or
// alone on the last line of a batch after whatever the module said before it
// (a boot line, a left-over answer). An "a" that continues a line cut by a
// poll ("+ok=" | "alpha") is no prompt. What came before the prompt belongs to
// an earlier exchange and is left behind; `afterPrompt` is what followed it.
bool Conversation::answerPrompt(const QByteArray &batch, QByteArray *afterPrompt)
{
    const bool awaitingPrompt = currentPhase == Phase::Handshake && !promptWasAnswered;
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

// The received text without the line ends before it and without the
// module's echo of the command just sent.
QByteArray Conversation::withoutEcho(const QByteArray &received) const
{
    QByteArray text = withoutLeadingLineEnds(received);
    const QByteArray echoLine = text.left(lastCommand.size() + 1);
    if (!lastCommand.isEmpty() && text.startsWith(lastCommand) && echoLine.size() > lastCommand.size()
        && isLineEnd(echoLine.back()))
        text = withoutLeadingLineEnds(text.mid(lastCommand.size()));
    return text;
}

// Takes the awaited answer out of what was received: the first line that has
// ended and holds "+ok", "+OK" or "+ERR". Other ended lines (a boot line,
// noise at a wrong rate) answer nothing and are left. A last line without its
// end is taken once the line has been quiet (`lineQuiet`), when it holds an
// answer and nothing more can follow that matters: a set command's "+ok",
// the handshake's "+ok", or a rejection. A read-back's "+ok=..." waits for
// its line end, as its values may still be coming.
bool Conversation::takeAnswer(QByteArray *answer, bool lineQuiet)
{
    QByteArray text = withoutEcho(recvBuffer);
    for (;;) {
        const auto lineEnd = std::find_if(text.cbegin(), text.cend(), isLineEnd);
        if (lineEnd == text.cend())
            break;
        const QByteArray line = text.left(int(lineEnd - text.cbegin()));
        text = withoutLeadingLineEnds(text.mid(line.size()));
        if (holdsAnswer(line)) {
            *answer = line;
            recvBuffer.clear();
            return true;
        }
    }
    recvBuffer = text; // the lines that answered nothing are left
    if (!holdsAnswer(text))
        return false;
    const bool handshakeOk = currentPhase == Phase::Handshake && accepts(text);
    const bool valuesMayFollow = (currentPhase == Phase::Checking || currentPhase == Phase::Reading)
                                 && !text.startsWith("+ERR");
    if (!handshakeOk && (!lineQuiet || valuesMayFollow))
        return false;
    *answer = text;
    recvBuffer.clear();
    return true;
}

// The line has been quiet: an answer without its line end may be taken.
void Conversation::judgeKeptAnswer()
{
    QByteArray answer;
    if (awaitingAnswer() && takeAnswer(&answer, true))
        handleAnswer(answer);
}

void Conversation::handleAnswer(const QByteArray &answer)
{
    switch (currentPhase) {
    case Phase::Handshake:
        if (accepts(answer))
            handshakeAnswered();
        return;
    case Phase::Configuring:
        answerArrived();
        handleConfigAnswer(answer);
        return;
    case Phase::Checking:
        answerArrived();
        handleCheckAnswer(answer);
        return;
    case Phase::Reading:
        answerArrived();
        handleReadAnswer(answer);
        return;
    default:
        return; // a finished run stays finished
    }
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
        end(Outcome::Rejected, QStringLiteral("设置失败"),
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
// that cannot reach its module still ends. Whatever arrived before the write
// is no answer to it.
bool Conversation::writeAwaitingAnswer(const QString &shown, const QByteArray &bytes)
{
    recvBuffer.clear();
    quietTimer.stop();
    runWrote = true;
    recvKeyMask.setKeyAnswerExpected(queryInFlight && queryInFlight->asksForKey()
                                     && shown == QLatin1String(queryInFlight->query));
    const bool written = write && write(bytes);
    if (!written)
        say(QStringLiteral("串口未打开，未发送：%1").arg(shown.section(QLatin1Char('='), 0, 0)));
    expectAnswerTo(shown);
    return written;
}

// Called for each write that the module must answer: a command, a query, or
// "+++" awaiting its prompt. The status tells where the conversation is.
void Conversation::expectAnswerTo(const QString &command)
{
    commandInFlight = command;
    if (pauses.answerNoticeMs < pauses.giveUpMs)
        noticeTimer.start(pauses.answerNoticeMs);
    giveUpTimer.start(pauses.giveUpMs);
    if (command == QLatin1String("+++"))
        emit statusChanged(QStringLiteral("进入命令模式…"));
    else if (currentPhase == Phase::Reading)
        emit statusChanged(QStringLiteral("正在读取模块配置：%1").arg(command));
    else if (state.checkMode == 1)
        emit statusChanged(QStringLiteral("正在确认配置（%1）：%2").arg(stepCount(), command));
    else
        emit statusChanged(withoutKeys(QStringLiteral("正在配置（%1）：%2").arg(stepCount(), command)));
}

// "第 3/8 步": the place of the awaited step among the run's, counted from 1
// ("第 2/5 项" for the read-back's queries).
QString Conversation::stepCount() const
{
    const FormValues values = form();
    if (state.checkMode == 1) {
        const int index = queries.indexOf(queryInFlight);
        return QStringLiteral("第 %1/%2 项").arg(index + 1).arg(queries.size());
    }
    const QList<const PlanStep *> steps = runPlan.runSteps(values);
    int index = 0;
    while (index < steps.size() && steps.at(index)->number < state.configStep)
        ++index;
    if (index >= steps.size()) // a step called on its own, outside a run
        return QStringLiteral("第%1步").arg(state.configStep);
    return QStringLiteral("第 %1/%2 步").arg(index + 1).arg(steps.size());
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
    if (commandInFlight.isEmpty())
        return;
    say(QStringLiteral("模块无应答：%1（请检查串口、波特率和模块是否通电）").arg(commandInFlight));
    emit answerOverdue(commandInFlight);
}

// No answer to the same write for the give-up time ends the run.
void Conversation::giveUp()
{
    if (commandInFlight.isEmpty())
        return;
    const int seconds = (pauses.giveUpMs + 999) / 1000;
    end(Outcome::NoAnswer, QStringLiteral("模块无应答：%1（%2 秒）").arg(commandInFlight).arg(seconds), QString());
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

// The one way a run ends. The phase is set before anyone is told, so
// whatever the driver does on hearing it (a message box runs an event loop)
// finds the run over.
void Conversation::end(Outcome outcome, const QString &message, const QString &detail,
                       const QList<RefusedValue> &refused)
{
    endedProgress = liveProgress();
    stopTimers();
    answerArrived();
    recvBuffer.clear();
    queryInFlight = nullptr;
    switch (outcome) {
    case Outcome::Passed:
        moveTo(Phase::Passed);
        break;
    case Outcome::Aborted:
    case Outcome::PortLost:
        // The view stays where the run was cut.
        moveTo(outcome == Outcome::Aborted ? Phase::Aborted : Phase::Failed);
        break;
    default:
        moveTo(Phase::Failed);
        // A run that reached the module and failed: nothing outstanding.
        if (runWrote) {
            state.checkMode = 0;
            state.configStep = 1;
            state.errCount = 0;
        }
        break;
    }
    // Stopped while the module restarts: it comes back with the setting it
    // was given all the same, and the line must follow it to hear it again.
    if (outcome == Outcome::Aborted && restartSent)
        tellModuleUart();
    say(detail.isEmpty() ? message : message + QStringLiteral("：") + detail);
    emit finished(outcome, message, detail, refused);
}

// Refuses a run before its first byte when a value it would carry is one the
// module would not take.
bool Conversation::refuseBadValues(const RunPlan &plan)
{
    QList<RefusedValue> refused = refusedValues(plan, form());
    if (refused.isEmpty())
        return false;
    const auto rank = [this](const RefusedValue &value) {
        const int index = fieldOrder.indexOf(value.field);
        return index < 0 ? fieldOrder.size() : index;
    };
    std::stable_sort(refused.begin(), refused.end(),
                     [&rank](const RefusedValue &a, const RefusedValue &b) { return rank(a) < rank(b); });
    abort(); // the refused press still abandons the run under way
    runWrote = false;
    end(Outcome::BadValue, refusalMessage(refused), QString(), refused);
    return true;
}
