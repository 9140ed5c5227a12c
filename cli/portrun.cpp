#include "portrun.h"

#include "serialline.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// After a port failed to open: whether the process (or the system) is out of
// file descriptors, which the port's own error would tell as something else
// (Qt's lock file failing reads as "another program holds the port"). Two
// are tried, as opening a port takes its lock file's and its own.
QString descriptorShortage()
{
    int probes[2] = {-1, -1};
    int shortage = 0;
    for (int &probe : probes) {
        probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (probe < 0 && (errno == EMFILE || errno == ENFILE)) {
            shortage = errno;
            break;
        }
    }
    for (const int probe : probes) {
        if (probe >= 0)
            ::close(probe);
    }
    if (shortage == EMFILE)
        return QStringLiteral("本程序的文件描述符已用尽（Too many open files; ulimit -n）");
    if (shortage == ENFILE)
        return QStringLiteral("系统的文件描述符已用尽（Too many open files in system）");
    return QString();
}

} // namespace

PortRun::PortRun(const QString &portName, const FormValues &values, const ProductionOptions &options,
                 QObject *parent)
    : QObject(parent)
    , name(portName)
    , values(values)
    , options(options)
{
}

void PortRun::start()
{
    clock.start();
    started = QDateTime::currentDateTime();
    const bool findBaud = options.baud == 0;
    if (!openPort(findBaud ? RateFinder::ratesToTry().first() : options.baud))
        return;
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
    if (options.read)
        conversation.readModule();
    else if (options.checkOnly)
        startCheckOnly();
    else
        conversation.configureAutomatically();
}

bool PortRun::openPort(int baudRate)
{
    const auto notOpen = [this](const QString &why) {
        end(ExitPortNotOpen, QStringLiteral("port-not-open"), QStringLiteral("无法打开串口 %1：%2").arg(name, why), why);
        return false;
    };
    if (!openSerialLine(port, name, baudRate)) {
        const QString shortage = descriptorShortage();
        if (!shortage.isEmpty())
            return notOpen(shortage);
        const QString reason = portFailureMessage(port, name);
        end(ExitPortNotOpen, QStringLiteral("port-not-open"), reason, port.errorString());
        return false;
    }
    // Qt's lock file goes by the name the port was given: a process that
    // reached the same device by another name (a symlink, /dev/serial/by-id)
    // holds this lock on the device itself, and the module is left to it.
    if (::flock(int(port.handle()), LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        port.close();
        return notOpen(busy ? QStringLiteral("另一个程序正占用该串口（busy）")
                            : QStringLiteral("cannot lock the device: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    }
    return true;
}

void PortRun::setUpConversation()
{
    Conversation::Pauses pauses;
    pauses.giveUpMs = options.timeoutSeconds * 1000;
    pauses.commandModeSettleMs = options.settleMs;
    pauses.restartWaitMs = options.restartWaitMs;
    conversation.setPauses(pauses);
    conversation.setMaskKeys(!options.showKeys);
    conversation.setFormReader([this] { return values; });
    conversation.setWriter([this](const QByteArray &bytes) { return writeToLine(port, bytes); });
    connect(&conversation, &Conversation::transcriptLine, this, &PortRun::transcriptLine);
    connect(&conversation, &Conversation::baudRateChosen, this, [this](const QString &rate) { values.baudRate = rate; });
    // The module comes back from its restart with the UART setting the run gave it.
    connect(&conversation, &Conversation::moduleUartChanged, this, [this](const QString &uart) {
        const QString told = followModuleUart(port, uart);
        if (!told.isEmpty())
            emit transcriptLine(told);
    });
    connect(&conversation, &Conversation::finished, this, &PortRun::onConversationFinished);
    connect(&conversation, &Conversation::moduleRead, this, [this](const ModuleReading &read) { moduleReading = read; });
}

// The read-back queries need command mode: the handshake, then the check.
// (Values the module would not take were refused before any port was opened.)
void PortRun::startCheckOnly()
{
    conversation.checkAutomatically();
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
    const QString told = progressTold(); // before the conversation hears of the loss
    port.close();
    conversation.portLost(); // ends a run under way as lost
    portWasLost(told);
}

// A lost port is told with what the module got before it went.
void PortRun::portWasLost(const QString &told)
{
    end(ExitPortNotOpen, QStringLiteral("port-lost"),
        QStringLiteral("串口已断开：") + (options.read ? QString() : QStringLiteral("配置未完成，")) + told,
        QStringLiteral("串口已断开：") + told);
}

void PortRun::onConversationFinished(Conversation::Outcome outcome, const QString &message, const QString &detail)
{
    if (outcome == Conversation::Outcome::PortLost) { // a write found the line gone
        portWasLost(progressTold());
        return;
    }
    auto [status, word] = exitFor(outcome);
    if (outcome == Conversation::Outcome::Passed && options.checkOnly)
        word = QStringLiteral("verified"); // nothing was set: a line's software must tell the two apart
    if (options.read)
        word = outcome == Conversation::Outcome::Passed ? QStringLiteral("read")
               : outcome == Conversation::Outcome::CheckFailed ? QStringLiteral("read-failed")
                                                                 : word;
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
    const QString told = progressTold();
    end(status, QStringLiteral("interrupted"), QStringLiteral("已中断：") + told, told);
}

// What the module got, in the technician's words, and the command awaiting
// its answer by name only (a command's values may hold a key).
QString PortRun::progressTold() const
{
    if (rateFinder.isRunning())
        return QStringLiteral("正在识别波特率");
    // A read sets nothing: its progress in settings would read as a cut configuration.
    const QString told = options.read ? QStringLiteral("读取未完成，未设置任何项") : conversation.progress().told();
    const QString awaited = conversation.progress().awaiting;
    return awaited.isEmpty() ? told : told + QStringLiteral("（等待 %1 的应答）").arg(awaited);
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
    rateFinder.stop();
    conversation.abort();
    port.close();
    result = {status, word, message, detail};
    emit finished();
}
