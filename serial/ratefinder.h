#ifndef RATEFINDER_H
#define RATEFINDER_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QSerialPort;

// Finds the rate of the module's line: at each rate of the list, most common
// first, it sets the open port to it, asks for command mode ("+++") and waits
// a bounded time for the module's prompt. A clean prompt (a lone "a", line
// ends around it allowed) chooses the rate; anything else heard is what a
// UART makes of a module at another rate, and ends that try.
//
// The prompt is not answered: a module that prompted and hears no "a" goes
// back to data mode within a few seconds, and the finder waits that out
// before it tells the rate, so a run that follows starts with a module in
// data mode whose "+++" works as always. Nothing but "+++" goes to the
// module.
//
// The finder reads the port itself while it searches: whoever else reads it
// (a receive poll) must stand aside until found() or notFound().
class RateFinder : public QObject
{
    Q_OBJECT

public:
    struct Pauses
    {
        // How long a try waits for the prompt: a module prompts well within
        // the 1500 ms a run gives it before its first command.
        int tryMs = 1800;
        // From the prompt until the module is surely back in data mode: it
        // waits about 3 s for the "a" that never comes.
        int backToDataMs = 4000;
    };

    explicit RateFinder(QSerialPort &port, QObject *parent = nullptr);
    ~RateFinder() override;

    // The rates the port box offers, in the order they are tried: the two
    // the modules come with first, then the others from the slowest.
    static const QList<qint32> &ratesToTry();

    void setPauses(const Pauses &pauses) { this->pauses = pauses; }
    bool isRunning() const { return phase != Phase::Idle; }

public slots:
    // Ends with found() or notFound(); at once with notFound() when the
    // port is not open.
    void start();
    // Stops searching and puts the port back at the rate it had; tells
    // nothing.
    void stop();

signals:
    void trying(qint32 rate);
    // The module prompted at this rate and is back in data mode; the port is
    // left open at it.
    void found(qint32 rate);
    // No rate gave a clean prompt; the message names the rates tried and the
    // remedy. The port is back at the rate it had.
    void notFound(const QString &message);

private:
    enum class Phase { Idle, Trying, Settling };

    void tryNext();
    void onReadyRead();
    void onTimeout();
    void giveUp();

    QSerialPort &port;
    Pauses pauses;
    Phase phase = Phase::Idle;
    int nextRate = 0;          // index into ratesToTry()
    qint32 rateOnTry = 0;      // the rate of the try under way
    qint32 rateBefore = 0;     // the port's rate before the search
    QList<qint32> ratesTried;
    QByteArray heard;          // in this try
    QTimer timer;              // the try's limit, then the wait for data mode
};

// "波特率 115200": the found rate as the window and the command line tell it.
QString foundRateText(qint32 rate);

#endif // RATEFINDER_H
