#ifndef SIGNALWATCH_H
#define SIGNALWATCH_H

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGINT, SIGTERM and SIGHUP as a Qt signal, delivered by the event loop
// (the handler only writes the signal's number to a pipe), and SIGPIPE
// ignored: a closed standard output fails a write instead of ending the
// program. Once one of them has come, the end of the watch leaves them
// ignored, so that the program ends with the first one's status. One watch
// per process.
class SignalWatch : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatch(QObject *parent = nullptr);
    ~SignalWatch() override;
    // False when the pipe or a handler could not be set up.
    bool isWatching() const { return notifier != nullptr; }

signals:
    void caught(int signalNumber);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> notifier;
};

#endif // SIGNALWATCH_H
