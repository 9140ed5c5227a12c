#ifndef PORTWATCH_H
#define PORTWATCH_H

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

// The ports that match shell-style patterns (/dev/ttyUSB*,
// /dev/serial/by-path/*usb*), looked for every 500 ms without udev: each
// device is told once when it appears, and again only after it went away
// and came back (a new unit). A device reached by several names or patterns
// is one port. A node that exists but that this process may not read and
// write yet (udev sets its permissions a moment after making it) is looked
// at again on each pass, and told anyway after accessWaitMs, so that its run
// says why it cannot be opened.
class PortWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int scanIntervalMs = 500;
    static constexpr int accessWaitMs = 5000;

    // With `newOnly`, the ports present at the first pass are taken as done.
    PortWatch(const QStringList &patterns, bool newOnly, QObject *parent = nullptr);

    void start(); // the first pass at once, then every scanIntervalMs
    void stop();
    // The run on `device` ended: it is not told again while it stays.
    void runEnded(const QString &device);
    // Whether `path` matches one of the patterns.
    bool matches(const QString &path) const;

signals:
    void portAppeared(const QString &port, const QString &device);

private:
    enum class State { WaitingForAccess, Running, Done };
    struct Present
    {
        State state;
        QString node; // the device node as made: another node is another plug
        QString port;
        QElapsedTimer since;
    };

    void scan();

    QStringList patterns;
    bool skipPresent;
    QTimer timer;
    QHash<QString, Present> present; // by device identity
};

#endif // PORTWATCH_H
