#include "portwatch.h"

#include "portidentity.h"

#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <fnmatch.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Found
{
    QString port;
    QString node;
};

// The node a port's name reaches, as made: its inode and, where the file
// system keeps it, its birth time (a folder on ext4 gives a node made again
// the inode just freed; devtmpfs gives a new one). Not its change time:
// udev's chmod after the node appears changes that.
QString nodeStamp(const char *path)
{
    struct statx status = {};
    if (::statx(AT_FDCWD, path, 0, STATX_INO | STATX_BTIME, &status) != 0)
        return QString();
    QString stamp = QString::number(status.stx_ino);
    if (status.stx_mask & STATX_BTIME)
        stamp += QStringLiteral("@%1.%2").arg(status.stx_btime.tv_sec).arg(status.stx_btime.tv_nsec);
    return stamp;
}

// The character devices that match `patterns` right now, by device, each
// under the first name found for it.
QHash<QString, Found> matchingDevices(const QStringList &patterns)
{
    QHash<QString, Found> found;
    for (const QString &pattern : patterns) {
        glob_t matched = {};
        if (::glob(QFile::encodeName(pattern).constData(), 0, nullptr, &matched) == 0) {
            for (size_t i = 0; i < matched.gl_pathc; ++i) {
                struct stat status = {};
                if (::stat(matched.gl_pathv[i], &status) != 0 || !S_ISCHR(status.st_mode))
                    continue; // a dangling slot link, a folder, a plain file
                const QString port = QFile::decodeName(matched.gl_pathv[i]);
                const QString device = deviceIdentity(port);
                if (!found.contains(device))
                    found.insert(device, Found{port, nodeStamp(matched.gl_pathv[i])});
            }
        }
        ::globfree(&matched);
    }
    return found;
}

bool accessible(const QString &port)
{
    return ::access(QFile::encodeName(port).constData(), R_OK | W_OK) == 0;
}

} // namespace

PortWatch::PortWatch(const QStringList &patterns, bool newOnly, QObject *parent)
    : QObject(parent)
    , patterns(patterns)
    , skipPresent(newOnly)
{
    connect(&timer, &QTimer::timeout, this, &PortWatch::scan);
}

void PortWatch::start()
{
    scan();
    timer.start(scanIntervalMs);
}

void PortWatch::stop()
{
    timer.stop();
}

void PortWatch::runEnded(const QString &device)
{
    const auto it = present.find(device);
    if (it != present.end())
        it->state = State::Done;
}

bool PortWatch::matches(const QString &path) const
{
    const QByteArray name = QFile::encodeName(path);
    for (const QString &pattern : patterns) {
        if (::fnmatch(QFile::encodeName(pattern).constData(), name.constData(), FNM_PATHNAME) == 0)
            return true;
    }
    return false;
}

void PortWatch::scan()
{
    const QHash<QString, Found> found = matchingDevices(patterns);
    // Gone, or replaced by another node of the same number between two passes
    // (unplugged and plugged again quickly): forgotten once its run has ended.
    for (auto it = present.begin(); it != present.end();) {
        const auto now = found.constFind(it.key());
        const bool gone = now == found.cend() || now->node != it->node;
        if (gone && it->state != State::Running)
            it = present.erase(it);
        else
            ++it;
    }
    QStringList toTell;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        auto known = present.find(it.key());
        if (known == present.end()) {
            known = present.insert(it.key(), Present{skipPresent ? State::Done : State::WaitingForAccess,
                                                     it->node, it->port, QElapsedTimer()});
            known->since.start();
        }
        if (known->state == State::WaitingForAccess
            && (accessible(known->port) || known->since.elapsed() >= accessWaitMs)) {
            known->state = State::Running;
            toTell << it.key();
        }
    }
    skipPresent = false;
    // The table is left alone while a run starts (a port that does not open
    // ends its run, and calls runEnded(), at once).
    toTell.sort();
    for (const QString &device : toTell)
        emit portAppeared(present.value(device).port, device);
}
