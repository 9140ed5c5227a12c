#include "terminaloutput.h"

#include "signalwatch.h"

#include <QByteArray>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

struct Line
{
    int fd;
    QByteArray bytes;
    bool mustArrive;
};

// Raw writes, not stdio: the program may end while this thread is held in a
// write, and the exit must not wait on stdio's lock.
bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written >= 0) {
            done += written;
        } else if (errno == EAGAIN) { // a descriptor shared as non-blocking
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

// Never destroyed: at the program's end its thread may still be held in a
// write, and must find its queue in place.
class Writer
{
public:
    Writer()
    {
        const WatchedSignalsBlocked mainThreadOnly;
        std::thread([this] { run(); }).detach();
    }

    void add(Line line)
    {
        std::lock_guard<std::mutex> guard(mutex);
        lines.push_back(std::move(line));
        wake.notify_one();
    }
    bool drained()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return lines.empty() && !writing;
    }
    QString failure()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return mustArriveError;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> guard(mutex);
        for (;;) {
            wake.wait(guard, [this] { return !lines.empty(); });
            Line line = std::move(lines.front());
            lines.pop_front();
            writing = true;
            guard.unlock();
            const bool written = writeAll(line.fd, line.bytes);
            const int savedErrno = errno;
            guard.lock();
            writing = false;
            if (!written && line.mustArrive && mustArriveError.isEmpty())
                mustArriveError = QString::fromLocal8Bit(std::strerror(savedErrno));
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Line> lines;
    bool writing = false;
    QString mustArriveError;
};

Writer &writer()
{
    static Writer *const instance = new Writer;
    return *instance;
}

} // namespace

void TerminalOutput::print(Stream stream, const QString &line, bool mustArrive)
{
    writer().add(Line{stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO, line.toUtf8() + '\n', mustArrive});
}

bool TerminalOutput::drained()
{
    return writer().drained();
}

QString TerminalOutput::mustArriveFailure()
{
    return writer().failure();
}
