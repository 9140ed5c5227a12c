#ifndef SIMULATEDMODULE_H
#define SIMULATEDMODULE_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "pseudoterminal.h"

// A serial-to-Wi-Fi module on the far side of a pseudo-terminal, speaking the
// AT dialogue the tool expects:
//  - in data mode it answers "+++" with "a", and the following "a" with
//    "+ok", which puts it into command mode;
//  - in command mode it takes lines ended by CR (LF optional):
//    "AT+NAME=values" stores the values and answers "+ok";
//    "AT+NAME" answers "+ok=" and the stored values;
//    a name it does not know answers "+ERR=-2";
//    every answer is followed by CR LF CR LF;
//  - "AT+Z" answers "+ok" and restarts: for restartTime() ms it ignores the
//    line, then it is back in data mode with its values kept;
//  - a prompt "a" that gets no "a" back within promptTimeout() ms leaves it
//    in data mode again;
//  - given a rate of its own (setRate), it hears the tool only when the tool
//    set the line to that rate: at any other rate it hears, and the tool
//    hears from it, what a UART makes of bytes sent at another rate (noise),
//    so a "+++" at a wrong rate is no escape. Without a rate it understands
//    the tool at any rate.
// The misbehaviour options exist for tests and demonstrations. The line
// options make it deliver bytes as a real serial line and adapter would.
class SimulatedModule : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Data, AwaitingPrompt, Command, Restarting };

    explicit SimulatedModule(QObject *parent = nullptr);

    bool start();
    QString portName() const { return line.slavePath(); }
    void hangUp() { line.hangUp(); }

    void setRestartTime(int msec) { restartMs = msec; }
    int restartTime() const { return restartMs; }
    // How long the prompt "a" waits for the tool's "a"; 0: for ever.
    void setPromptTimeout(int msec) { promptTimeoutMs = msec; }
    int promptTimeout() const { return promptTimeoutMs; }
    // The rate of the module's own UART; 0: whatever rate the tool set. A
    // module with a rate of its own restarts at the rate AT+UART gave it.
    void setRate(int rate) { ownRate = rate; }
    int rate() const { return ownRate; }
    // The next `times` commands named `name` ("WSKEY" for AT+WSKEY=...) are
    // answered "+ERR=-4" instead of being carried out.
    void rejectCommand(const QString &name, int times) { rejections[name] = times; }
    // Commands named `name` get no answer at all.
    void silenceCommand(const QString &name) { silenced << name; }
    // The prompt "a" comes this long after "+++": a module slow to leave data
    // mode ignores whatever arrives before it has prompted.
    void setPromptDelay(int msec) { promptDelayMs = msec; }
    // Repeat every command line before its answer, as AT+E=on does.
    void setEcho(bool on) { echo = on; }
    // Each answer goes out in two pieces: the first `atByte` bytes (the first
    // half when atByte is negative), then the rest pauseMs later.
    void setSplitAnswers(int atByte, int pauseMs);

    // How the line delivers what the module sends.
    struct LineTiming
    {
        int baud = 0;          // bytes paced at 10 bits each; 0: at once
        int chunkMs = 0;       // delivered in packets this often, as a USB adapter does; 0: as they come
        int answerDelayMs = 0; // a slow module: the pause before each answer
    };
    void setLineTiming(const LineTiming &timing) { lineTiming = timing; }
    // The query AT+NAME answers with these values instead of the stored ones.
    void overrideQuery(const QString &name, const QString &values) { queryOverrides[name] = values; }

    // Puts bytes on the line unasked, as a module's start-up text would.
    void sendUnsolicited(const QByteArray &bytes) { send(bytes); }

    Mode mode() const { return currentMode; }
    QString value(const QString &name) const { return values.value(name); }
    QStringList commands() const { return commandLog; }
    QByteArray received() const { return receivedBytes; }

signals:
    void bytesReceived(const QByteArray &bytes);
    void bytesSent(const QByteArray &bytes);
    void commandReceived(const QString &command);
    void restarted();
    // The prompt went unanswered: the module is back in data mode.
    void promptExpired();
    // The tool's line is now at a rate other than the module's own (0: a
    // rate that cannot be read), or at the module's own rate again.
    void lineRateChanged(int lineRate, bool matches);

private:
    void onReceived(const QByteArray &bytes);
    void takeCommandBytes(const QByteArray &bytes);
    void handleCommand(const QString &command);
    QString answerTo(const QString &command);
    void send(const QByteArray &bytes, qint64 notBeforeMs = 0);
    void deliverDue();
    void answer(const QByteArray &text);
    void restart();
    void setMode(Mode mode);
    // What crosses the line between the tool and the module, as the other
    // side hears it at the rates set now.
    QByteArray crossLine(const QByteArray &bytes, bool fromTool);

    PseudoTerminal line;
    Mode currentMode = Mode::Data;
    QByteArray dataModeTail;
    QByteArray commandBuffer;
    QHash<QString, QString> values;
    QHash<QString, int> rejections;
    QHash<QString, QString> queryOverrides;
    QStringList silenced;
    QStringList commandLog;
    QByteArray receivedBytes;
    int restartMs = 3000;
    int promptDelayMs = 0;
    int promptTimeoutMs = 3000;
    int ownRate = 0;
    int rateAfterRestart = 0; // given by AT+UART, taken up by the restart
    int lastLineRate = -1; // as last reported by lineRateChanged()
    QTimer promptTimer;
    bool echo = false;
    bool splitAnswers = false;
    int splitAtByte = -1;
    int splitMs = 700;
    LineTiming lineTiming;
    // Bytes on their way, each with the moment (on `clock`) it reaches the far side.
    QList<QPair<qint64, char>> inFlight;
    qint64 lineFreeAtMs = 0;
    QElapsedTimer clock;
    QTimer deliveryTimer;
};

#endif // SIMULATEDMODULE_H
