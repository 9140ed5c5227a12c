#include "ratefinder.h"

#include "serialline.h"

#include <QSerialPort>
#include <QStringList>

#include <utility>

namespace {

enum class Prompt { NotYet, Clean, Noise };

// A module's prompt is "a" and nothing else; line ends may come around it.
// Anything more is noise, however it starts.
Prompt judgePrompt(QByteArray heard)
{
    heard.replace('\r', QByteArray()).replace('\n', QByteArray());
    if (heard.isEmpty())
        return Prompt::NotYet;
    return heard == "a" ? Prompt::Clean : Prompt::Noise;
}

} // namespace

RateFinder::RateFinder(QSerialPort &port, QObject *parent)
    : QObject(parent)
    , port(port)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &RateFinder::onTimeout);
    connect(&port, &QSerialPort::readyRead, this, &RateFinder::onReadyRead);
}

RateFinder::~RateFinder() = default;

const QList<qint32> &RateFinder::ratesToTry()
{
    static const QList<qint32> rates{9600, 115200, 19200, 38400, 57600};
    return rates;
}

QString foundRateText(qint32 rate)
{
    return QStringLiteral("波特率 %1").arg(rate);
}

void RateFinder::start()
{
    stop();
    if (!port.isOpen()) {
        emit notFound(QStringLiteral("串口未打开：先打开串口，再识别波特率"));
        return;
    }
    rateBefore = port.baudRate();
    ratesTried.clear();
    nextRate = 0;
    phase = Phase::Trying;
    tryNext();
}

void RateFinder::stop()
{
    if (phase == Phase::Idle)
        return;
    phase = Phase::Idle;
    timer.stop();
    if (rateBefore > 0)
        port.setBaudRate(rateBefore);
}

void RateFinder::tryNext()
{
    while (nextRate < ratesToTry().size()) {
        rateOnTry = ratesToTry().at(nextRate++);
        // Whatever came at the last rate is no answer to this try.
        port.clear(QSerialPort::Input);
        port.readAll();
        if (!port.setBaudRate(rateOnTry))
            continue; // an adapter that cannot run at this rate
        heard.clear();
        ratesTried << rateOnTry;
        emit trying(rateOnTry);
        if (phase != Phase::Trying)
            return; // stopped by whoever was told
        writeToLine(port, "+++");
        timer.start(pauses.tryMs);
        return;
    }
    giveUp();
}

void RateFinder::onReadyRead()
{
    if (phase == Phase::Idle)
        return; // the port's owner reads it
    heard += port.readAll();
    switch (judgePrompt(heard)) {
    case Prompt::NotYet:
        return;
    case Prompt::Clean:
        if (phase == Phase::Trying) {
            phase = Phase::Settling;
            timer.start(pauses.backToDataMs);
        }
        return;
    case Prompt::Noise:
        // Not this rate, even if an "a" stood first: try the next at once.
        timer.stop();
        phase = Phase::Trying;
        tryNext();
        return;
    }
}

void RateFinder::onTimeout()
{
    if (phase == Phase::Trying) {
        tryNext();
        return;
    }
    if (phase != Phase::Settling)
        return;
    phase = Phase::Idle;
    port.readAll(); // line ends after the prompt are nobody's answer
    emit found(rateOnTry);
}

void RateFinder::giveUp()
{
    stop();
    QStringList tried;
    for (const qint32 rate : std::as_const(ratesTried))
        tried << QString::number(rate);
    emit notFound(QStringLiteral("找不到模块的波特率：%1 都没有得到模块的应答。请检查连接线和模块的电源；"
                                 "已在命令模式的模块不回应“+++”，断电重启后再试。")
                      .arg(tried.join(QStringLiteral("、"))));
}
