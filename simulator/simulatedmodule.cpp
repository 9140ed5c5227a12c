#include "simulatedmodule.h"

#include "linenoise.h"

#include <algorithm>
#include <cmath>

namespace {

// What a module fresh from the factory answers to every query the tool makes.
const QHash<QString, QString> &factoryValues()
{
    static const QHash<QString, QString> values{
        {QStringLiteral("E"), QStringLiteral("on")},
        {QStringLiteral("WMODE"), QStringLiteral("AP")},
        {QStringLiteral("UART"), QStringLiteral("115200,8,1,None,NFC")},
        {QStringLiteral("UARTTE"), QStringLiteral("50")},
        {QStringLiteral("UARTFT"), QStringLiteral("50")},
        {QStringLiteral("NETP"), QStringLiteral("TCP,SERVER,8899,10.10.100.254")},
        {QStringLiteral("LANN"), QStringLiteral("10.10.100.254,255.255.255.0")},
        {QStringLiteral("WANN"), QStringLiteral("DHCP,0.0.0.0,0.0.0.0,0.0.0.0")},
        {QStringLiteral("WAP"), QStringLiteral("11BGN,USR-WIFI232-AX,CH1")},
        {QStringLiteral("WAKEY"), QStringLiteral("OPEN,NONE,")},
        {QStringLiteral("WSSSID"), QStringLiteral("USR-WIFI232")},
        {QStringLiteral("WSKEY"), QStringLiteral("OPEN,NONE,")},
    };
    return values;
}

} // namespace

SimulatedModule::SimulatedModule(QObject *parent)
    : QObject(parent)
    , values(factoryValues())
{
    connect(&line, &PseudoTerminal::received, this, &SimulatedModule::onReceived);
    clock.start();
    deliveryTimer.setSingleShot(true);
    deliveryTimer.setTimerType(Qt::PreciseTimer);
    connect(&deliveryTimer, &QTimer::timeout, this, &SimulatedModule::deliverDue);
    promptTimer.setSingleShot(true);
    connect(&promptTimer, &QTimer::timeout, this, [this] {
        if (currentMode != Mode::AwaitingPrompt)
            return;
        setMode(Mode::Data);
        emit promptExpired();
    });
}

bool SimulatedModule::start()
{
    return line.open();
}

void SimulatedModule::setSplitAnswers(int atByte, int pauseMs)
{
    splitAnswers = true;
    splitAtByte = atByte;
    splitMs = pauseMs;
}

void SimulatedModule::setMode(Mode mode)
{
    currentMode = mode;
    dataModeTail.clear();
    // The wait for the tool's "a" counts from the prompt, however late it comes.
    if (mode == Mode::AwaitingPrompt && promptTimeoutMs > 0)
        promptTimer.start(promptTimeoutMs + promptDelayMs);
    else
        promptTimer.stop();
}

// The module's UART runs at its own rate; the tool's at the rate it set on
// the line. The line rate is read afresh for every piece, as the tool may
// change it while the port stays open.
QByteArray SimulatedModule::crossLine(const QByteArray &bytes, bool fromTool)
{
    if (ownRate <= 0)
        return bytes;
    const int lineRate = line.lineRate();
    if (lineRate != lastLineRate) {
        lastLineRate = lineRate;
        emit lineRateChanged(lineRate, lineRate == ownRate);
    }
    return fromTool ? heardAtRate(bytes, lineRate, ownRate) : heardAtRate(bytes, ownRate, lineRate);
}

void SimulatedModule::onReceived(const QByteArray &sent)
{
    receivedBytes += sent;
    emit bytesReceived(sent);
    if (currentMode == Mode::Restarting)
        return;
    const QByteArray bytes = crossLine(sent, true);
    if (bytes.isEmpty())
        return;

    switch (currentMode) {
    case Mode::Restarting:
        return;
    case Mode::Data:
        // The escape sequence may come in pieces; keep just enough to see it.
        dataModeTail = (dataModeTail + bytes).right(3);
        if (dataModeTail == "+++") {
            setMode(Mode::AwaitingPrompt);
            send("a", clock.elapsed() + promptDelayMs);
        }
        return;
    case Mode::AwaitingPrompt:
        if (bytes.startsWith('a')) {
            setMode(Mode::Command);
            send("+ok");
            takeCommandBytes(bytes.mid(1));
        }
        return;
    case Mode::Command:
        takeCommandBytes(bytes);
        return;
    }
}

void SimulatedModule::takeCommandBytes(const QByteArray &bytes)
{
    commandBuffer += bytes;
    // "+++" in command mode asks for the prompt again.
    if (commandBuffer == "+++") {
        commandBuffer.clear();
        setMode(Mode::AwaitingPrompt);
        send("a");
        return;
    }
    while (currentMode == Mode::Command) {
        const auto lineEnd = std::find_if(commandBuffer.cbegin(), commandBuffer.cend(),
                                          [](char c) { return c == '\r' || c == '\n'; });
        if (lineEnd == commandBuffer.cend())
            break;
        const int end = int(lineEnd - commandBuffer.cbegin());
        const QByteArray command = commandBuffer.left(end);
        commandBuffer.remove(0, end + 1);
        if (!command.isEmpty())
            handleCommand(QString::fromUtf8(command));
    }
    if (currentMode != Mode::Command)
        commandBuffer.clear();
}

void SimulatedModule::handleCommand(const QString &command)
{
    commandLog << command;
    emit commandReceived(command);

    const QString reply = answerTo(command);
    if (reply.isNull())
        return; // silenced
    const QByteArray echoed = echo ? command.toUtf8() + "\r\n" : QByteArray();
    answer(echoed + reply.toUtf8() + "\r\n\r\n");
    if (command == QLatin1String("AT+Z") && reply == QLatin1String("+ok"))
        restart();
}

// The answer text without its line ends; a null string for no answer.
QString SimulatedModule::answerTo(const QString &command)
{
    if (!command.startsWith(QLatin1String("AT+")))
        return QStringLiteral("+ERR=-1");
    const QString body = command.mid(3);
    const int equals = body.indexOf(QLatin1Char('='));
    const QString name = equals < 0 ? body : body.left(equals);

    if (silenced.contains(name))
        return QString();
    if (rejections.value(name) > 0) {
        --rejections[name];
        return QStringLiteral("+ERR=-4");
    }
    if (name == QLatin1String("Z") && equals < 0)
        return QStringLiteral("+ok"); // the restart follows the answer
    if (!values.contains(name))
        return QStringLiteral("+ERR=-2");
    if (equals < 0)
        return QStringLiteral("+ok=") + queryOverrides.value(name, values.value(name));

    values[name] = body.mid(equals + 1);
    if (name == QLatin1String("UART"))
        rateAfterRestart = values[name].section(QLatin1Char(','), 0, 0).toInt();
    if (name == QLatin1String("E"))
        echo = values[name] == QLatin1String("on");
    return QStringLiteral("+ok");
}

void SimulatedModule::answer(const QByteArray &text)
{
    const qint64 start = clock.elapsed() + lineTiming.answerDelayMs;
    if (!splitAnswers) {
        send(text, start);
        return;
    }
    const int cut = splitAtByte < 0 ? text.size() / 2 : qMin(splitAtByte, text.size());
    send(text.left(cut), start);
    send(text.mid(cut), lineFreeAtMs + splitMs);
}

// Queues bytes for the line: none leaves before notBeforeMs, none before the
// line has finished the ones ahead of it, and at a set baud rate each takes
// its 10 bit times.
void SimulatedModule::send(const QByteArray &bytes, qint64 notBeforeMs)
{
    const double byteMs = lineTiming.baud > 0 ? 10000.0 / lineTiming.baud : 0.0;
    const qint64 start = qMax(qMax(clock.elapsed(), notBeforeMs), lineFreeAtMs);
    for (int i = 0; i < bytes.size(); ++i)
        inFlight.append({start + qint64(std::ceil((i + 1) * byteMs)), bytes.at(i)});
    lineFreeAtMs = inFlight.isEmpty() ? start : inFlight.last().first;
    deliverDue();
}

// Hands over the bytes that have arrived by now, then waits for the next
// ones: until the adapter's next packet, or until the next byte is due.
void SimulatedModule::deliverDue()
{
    const qint64 now = clock.elapsed();
    QByteArray arrived;
    while (!inFlight.isEmpty() && inFlight.first().first <= now)
        arrived += inFlight.takeFirst().second;
    if (!arrived.isEmpty()) {
        line.write(crossLine(arrived, false));
        emit bytesSent(arrived);
    }
    if (inFlight.isEmpty())
        return;
    const qint64 nextDue = inFlight.first().first;
    const qint64 chunk = lineTiming.chunkMs;
    const qint64 deliverAt = chunk > 0 ? (nextDue + chunk - 1) / chunk * chunk : nextDue;
    deliveryTimer.start(int(qMax<qint64>(0, deliverAt - now)));
}

void SimulatedModule::restart()
{
    setMode(Mode::Restarting);
    commandBuffer.clear();
    QTimer::singleShot(restartMs, this, [this] {
        // The UART comes back at the rate it was given.
        if (ownRate > 0 && rateAfterRestart > 0) {
            ownRate = rateAfterRestart;
            if (lineTiming.baud > 0)
                lineTiming.baud = rateAfterRestart;
            lastLineRate = -1; // told afresh against the new rate
        }
        rateAfterRestart = 0;
        setMode(Mode::Data);
        emit restarted();
    });
}
