#include "signalwatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
const int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile std::sig_atomic_t signalTaken = 0;

// Only async-signal-safe calls: write() of one byte.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    signalTaken = 1;
    const char number = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = savedErrno;
}

bool installHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    // One handler at a time: a second signal cannot write its number before
    // the first one's.
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : watchedSignals)
        sigaddset(&action.sa_mask, signalNumber);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : watchedSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}

} // namespace

SignalWatch::SignalWatch(QObject *parent)
    : QObject(parent)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!installHandlers())
        return;
    notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &SignalWatch::readSignal);
}

// After a first signal the program is on its way out with that signal's
// status: later ones are ignored until it exits, so that a second Ctrl+C or a
// SIGTERM during the ending neither kills it nor changes its status.
SignalWatch::~SignalWatch()
{
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : watchedSignals)
        ::sigaction(signalNumber, &action, nullptr); // nothing reaches the pipe while it closes
    if (!signalTaken) {
        action.sa_handler = SIG_DFL;
        for (const int signalNumber : watchedSignals)
            ::sigaction(signalNumber, &action, nullptr);
    }
    notifier.reset();
    for (int &fd : signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void SignalWatch::readSignal()
{
    char number = 0;
    while (::read(signalPipe[0], &number, 1) == 1)
        emit caught(int(number));
}

WatchedSignalsBlocked::WatchedSignalsBlocked()
{
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : watchedSignals)
        sigaddset(&blocked, signalNumber);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
}

WatchedSignalsBlocked::~WatchedSignalsBlocked()
{
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
