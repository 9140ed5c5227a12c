#ifndef SIGNALWATCH_H
#define SIGNALWATCH_H

#include <QObject>
#include <QSocketNotifier>

#include <memory>

#include <csignal>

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

// While one lives, the signals the watch takes are blocked in this thread,
// so that threads started meanwhile never run the handler: with all of them
// handled by the main thread alone, the first signal is always the first
// one written to the pipe.
class WatchedSignalsBlocked
{
public:
    WatchedSignalsBlocked();
    ~WatchedSignalsBlocked();
    WatchedSignalsBlocked(const WatchedSignalsBlocked &) = delete;
    WatchedSignalsBlocked &operator=(const WatchedSignalsBlocked &) = delete;

private:
    sigset_t previous;
};

#endif // SIGNALWATCH_H
