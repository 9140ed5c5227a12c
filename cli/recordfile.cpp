#include "recordfile.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray csvLine(const QStringList &fields)
{
    QStringList escaped;
    for (const QString &field : fields)
        escaped << csvField(field);
    return escaped.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

// Writes all of `bytes` with one system call where the system allows; a
// short write goes on where it stopped.
bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        done += written;
    }
    return true;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A regular file's size, or -1 for anything else (a pipe, /dev/full).
qint64 regularFileSize(int fd)
{
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return status.st_size;
}

constexpr int lockRetryMs = 50;

} // namespace

RecordFile::RecordFile(const QString &fileName)
    : fileName(fileName)
{
}

RecordFile::~RecordFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool RecordFile::open(QString *error)
{
    if (QFileInfo(fileName).isDir()) {
        *error = QStringLiteral("it is a folder");
        return false;
    }
    // Opened by hand: Qt's own file would warn on the terminal about a
    // device it cannot seek (/dev/full).
    const QByteArray path = QFile::encodeName(fileName);
    fd = ::open(path.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    readable = fd >= 0;
    if (fd < 0 && errno == EACCES)
        fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    // The header of a new file, and a proof that the lock and the write work.
    return writeLocked(QByteArray(), true, error);
}

RecordSink::Appended RecordFile::append(const RunRecord &record, QString *error)
{
    return writeLocked(csvLine(record.fields()), false, error) ? Appended::Written : Appended::Failed;
}

bool RecordFile::lock(QString *error)
{
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            *error = QStringLiteral("cannot lock the file: %1").arg(systemError());
            return false;
        }
        if (QThread::currentThread()->isInterruptionRequested()) {
            *error = QStringLiteral("another program held its lock until the end");
            return false;
        }
        QThread::msleep(lockRetryMs);
    }
}

// An existing file takes lines only under this tool's header, or an older
// version's (the same columns, fewer of them at the end).
bool RecordFile::checkHeader(QString *error)
{
    constexpr int headerBytes = 4096;
    QByteArray start(headerBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, start.data(), size_t(start.size()), 0);
    if (got < 0) {
        *error = systemError();
        return false;
    }
    start.truncate(int(got));
    int end = start.indexOf('\n');
    if (end < 0 && got < headerBytes) // a file of a header alone, its line end lost
        end = start.size();
    QByteArray header = start.left(end);
    if (header.endsWith('\r'))
        header.chop(1);
    const QStringList found = QString::fromUtf8(header).split(QLatin1Char(','));
    const QStringList columns = RunRecord::columns();
    const int oldest = columns.indexOf(QStringLiteral("outcome")) + 1;
    if (end >= 0 && found.size() >= oldest && found == columns.mid(0, found.size()))
        return true;
    *error = QStringLiteral("its first line is not this tool's header (%1)")
                 .arg(RunRecord::columns().join(QLatin1Char(',')));
    return false;
}

bool RecordFile::writeLocked(QByteArray text, bool withHeader, QString *error)
{
    const qint64 size = regularFileSize(fd);
    // An existing file's header is read without waiting for the lock (it
    // went in with one write when the file was made): a lock held by another
    // program must not hold the start of a run. That the lock can be taken at
    // all is proven by one try.
    if (withHeader && size > 0 && readable) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else if (errno != EWOULDBLOCK) {
            *error = QStringLiteral("cannot lock the file: %1").arg(systemError());
            return false;
        }
        return checkHeader(error);
    }
    if (!lock(error))
        return false;
    const qint64 lockedSize = regularFileSize(fd); // another writer may have come first
    if (withHeader && (lockedSize == 0 || (lockedSize < 0 && ::lseek(fd, 0, SEEK_END) == 0)))
        text.prepend(csvLine(RunRecord::columns()));
    char last = '\n';
    if (!text.isEmpty() && lockedSize > 0 && readable && ::pread(fd, &last, 1, lockedSize - 1) == 1 && last != '\n')
        text.prepend("\r\n");
    bool ok = true;
    if (!text.isEmpty()) {
        ok = writeAll(fd, text) && (lockedSize < 0 || ::fsync(fd) == 0);
        if (!ok)
            *error = systemError();
    }
    ::flock(fd, LOCK_UN);
    return ok;
}
