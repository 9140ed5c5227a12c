#include "portrun.h"

#include "serialline.h"
#include "valuecheck.h"

#include <cstdio>

namespace {

// The exit status, and the record file's word, for each way a conversation
// ends.
std::pair<ExitStatus, QString> exitFor(Conversation::Outcome outcome)
{
    switch (outcome) {
    case Conversation::Outcome::Passed:
        return {ExitPassed, QStringLiteral("passed")};
    case Conversation::Outcome::Rejected:
        return {ExitRejected, QStringLiteral("rejected")};
    case Conversation::Outcome::CheckFailed:
        return {ExitCheckFailed, QStringLiteral("check-failed")};
    case Conversation::Outcome::NoAnswer:
        return {ExitNoAnswer, QStringLiteral("no-answer")};
    case Conversation::Outcome::BadValue:
        return {ExitBadValue, QStringLiteral("bad-value")};
    case Conversation::Outcome::PortLost:
        return {ExitPortNotOpen, QStringLiteral("port-lost")};
    case Conversation::Outcome::PortNotOpen:
    case Conversation::Outcome::Aborted:
        break;
    }
    return {ExitPortNotOpen, QStringLiteral("port-not-open")};
}

} // namespace

PortRun::PortRun(const QString &portName, const FormValues &values, const ProductionOptions &options,
                 QObject *parent)
    : QObject(parent)
    , name(portName)
    , values(values)
    , options(options)
{
    settleTimer.setSingleShot(true);
    settleTimer.setTimerType(Qt::PreciseTimer);
}

void PortRun::start()
{
    clock.start();
    started = QDateTime::currentDateTime();
    const bool findBaud = options.baud == 0;
    if (!openSerialLine(port, name, findBaud ? RateFinder::ratesToTry().first() : options.baud)) {
        const QString reason = portFailureMessage(port, name);
        end(ExitPortNotOpen, QStringLiteral("port-not-open"), reason, port.errorString());
        return;
    }
    setUpConversation();
    connect(&port, &QSerialPort::errorOccurred, this, &PortRun::onLineError);
    if (findBaud)
        findRate();
    else
        startConversation();
}

// The finder reads the port until it is done; the run starts at the rate it
// found, with the module back in data mode. The rate goes to standard error
// beside the outcomes, so that --json's standard output stays clean.
void PortRun::findRate()
{
    connect(&rateFinder, &RateFinder::found, this, [this](qint32 rate) {
        const QString told = name + QStringLiteral(": ") + foundRateText(rate) + QLatin1Char('\n');
        std::fputs(told.toUtf8().constData(), stderr);
        std::fflush(stderr);
        startConversation();
    });
    connect(&rateFinder, &RateFinder::notFound, this, [this](const QString &message) {
        emit transcriptLine(message);
        end(ExitNoAnswer, QStringLiteral("no-answer"), message, message);
    });
    rateFinder.start();
}

void PortRun::startConversation()
{
    connect(&pollTimer, &QTimer::timeout, this, &PortRun::poll);
    pollTimer.start(options.pollMs);
    if (options.checkOnly)
        startCheckOnly();
    else
        conversation.configureAutomatically();
}

void PortRun::setUpConversation()
{
    Conversation::Pauses pauses;
    pauses.giveUpMs = options.timeoutSeconds * 1000;
    conversation.setPauses(pauses);
    conversation.setMaskKeys(!options.showKeys);
    conversation.setFormReader([this] { return values; });
    conversation.setWriter([this](const QByteArray &bytes) { return writeToLine(port, bytes); });
    connect(&conversation, &Conversation::transcriptLine, this, &PortRun::transcriptLine);
    connect(&conversation, &Conversation::baudRateChosen, this, [this](const QString &rate) { values.baudRate = rate; });
    connect(&conversation, &Conversation::finished, this, &PortRun::onConversationFinished);
}

// The read-back queries need command mode: "+++", the settling pause, then
// the check. A value the module would not take cannot match either.
void PortRun::startCheckOnly()
{
    const QList<RefusedValue> refused = refusedValues(values);
    if (!refused.isEmpty()) {
        const QString message = refusalMessage(refused);
        emit transcriptLine(message);
        end(ExitBadValue, QStringLiteral("bad-value"), message, message);
        return;
    }
    connect(&settleTimer, &QTimer::timeout, &conversation, &Conversation::checkStatus);
    connect(&conversation, &Conversation::commandModeEntered, this,
            [this] { settleTimer.start(conversation.currentPauses().commandModeSettleMs); });
    conversation.enterCommandMode();
}

void PortRun::poll()
{
    if (port.isOpen())
        conversation.receive(port.readAll());
}

void PortRun::onLineError(QSerialPort::SerialPortError error)
{
    if (!lineLost(error) || !port.isOpen())
        return;
    port.close();
    conversation.portLost(); // ends a run under way as lost
    end(ExitPortNotOpen, QStringLiteral("port-lost"), QStringLiteral("串口已断开：配置未完成"), QStringLiteral("串口已断开"));
}

void PortRun::onConversationFinished(Conversation::Outcome outcome, const QString &message, const QString &detail)
{
    const auto [status, word] = exitFor(outcome);
    const QString told = detail.isEmpty() ? message : message + QStringLiteral("：") + detail;
    if (outcome == Conversation::Outcome::Passed)
        end(status, word, told, QString());
    else
        end(status, word, told, detail.isEmpty() ? message : detail);
}

void PortRun::interrupt(ExitStatus status)
{
    if (ended)
        return;
    const QString step = stepReached();
    end(status, QStringLiteral("interrupted"), QStringLiteral("中断于 %1").arg(step), step);
}

// Where the conversation was: the step and the command awaiting its answer,
// by name only (a command's values may hold a key).
QString PortRun::stepReached() const
{
    if (rateFinder.isRunning())
        return QStringLiteral("finding the baud rate");
    const ConfigState &state = conversation.configState();
    const QString awaited = conversation.awaitedCommand().section(QLatin1Char('='), 0, 0);
    if (awaited == QLatin1String("+++"))
        return QStringLiteral("command mode, awaiting +++");
    const QString step = (state.checkMode == 1 ? QStringLiteral("read-back step %1") : QStringLiteral("step %1"))
                             .arg(state.configStep);
    if (awaited.isEmpty())
        return step + QStringLiteral(", between commands");
    return step + QStringLiteral(", awaiting ") + awaited;
}

double PortRun::seconds() const
{
    const qint64 ms = tookMs >= 0 ? tookMs : clock.isValid() ? clock.elapsed() : 0;
    return double(qRound64(double(ms) / 100.0)) / 10.0;
}

// The first outcome counts: stopping the conversation here ends it too.
void PortRun::end(ExitStatus status, const QString &word, const QString &message, const QString &detail)
{
    if (ended)
        return;
    ended = true;
    tookMs = clock.isValid() ? clock.elapsed() : 0;
    pollTimer.stop();
    settleTimer.stop();
    rateFinder.stop();
    conversation.abort();
    port.close();
    result = {status, word, message, detail};
    emit finished();
}
