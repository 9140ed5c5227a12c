#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The master side of a Linux pseudo-terminal pair, served on the event loop.
// A serial port program opens slavePath() at any baud rate; every byte it
// writes arrives here unchanged, and every byte written here reaches it.
class PseudoTerminal : public QObject
{
    Q_OBJECT

public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    bool open();
    bool isOpen() const { return masterFd >= 0; }
    QString slavePath() const { return slaveName; }
    // The rate the program on the far side set on the line (a pseudo-terminal
    // keeps it without using it); 0 for a rate that is not one of the
    // standard ones, or when the line is closed.
    int lineRate() const;

    // Queues bytes for the far side; what the line cannot take at once goes
    // out as soon as it can.
    void write(const QByteArray &bytes);
    // Closes both sides, as if the cable were pulled.
    void hangUp();

signals:
    void received(const QByteArray &bytes);

private:
    void readMaster();
    void flushOutput();

    int masterFd = -1;
    // Held open so that the master never reads a hang-up while no program
    // has the line open.
    int slaveFd = -1;
    QString slaveName;
    QByteArray pendingOutput;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
};

#endif // PSEUDOTERMINAL_H
