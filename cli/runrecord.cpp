/*
 * Turns run records into CSV lines and appends them to a file that several processes may share.
 * columns() and fields() give matching lists; csvLine quotes each field and joins them into one
 * line. RecordFile::open opens the file for appending, then calls writeLocked with no line and the
 * header flag, so an empty file gets its header. append sends one record line through the same
 * writeLocked. writeLocked holds an exclusive flock across the header check, the write and the
 * fsync, so lines from different processes never interleave.
 */
#include "runrecord.h"

#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <unistd.h>

namespace {

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its
// quotes doubled.
QString csvField(const QString &text)
{
    // Text with none of these four characters is returned as it is. Otherwise, for example, say
    // "hi" becomes "say ""hi""" wrapped in one more pair of quotes.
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
    // Each line ends in CR LF, the line end of RFC 4180, and is encoded as UTF-8.
    return escaped.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

QByteArray headerLine()
{
    return csvLine(RunRecord::columns());
}

// Writes all of `bytes` with one system call where the system allows; a
// short write goes on where it stopped.
bool writeAll(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A call interrupted by a signal before writing anything is simply repeated.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        // After a short write the loop resumes at the first byte not yet written.
        done += written;
    }
    return true;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QStringList RunRecord::columns()
{
    return {QStringLiteral("time"),    QStringLiteral("port"),    QStringLiteral("device"),
            QStringLiteral("profile"), QStringLiteral("role"),    QStringLiteral("network"),
            QStringLiteral("outcome"), QStringLiteral("seconds"), QStringLiteral("set"),
            QStringLiteral("detail"),  QStringLiteral("unit"),    QStringLiteral("station"),
            QStringLiteral("operator"), QStringLiteral("version")};
}

QStringList RunRecord::fields() const
{
    return {started.toString(Qt::ISODate),
            port,
            deviceType,
            profile,
            role,
            networkName,
            outcome,
            QString::number(seconds, 'f', 1),
            overrides,
            detail,
            unit,
            station,
            operatorName,
            version};
}

bool RecordFile::open(QString *error)
{
    const auto fail = [&](const QString &reason) {
        *error = QStringLiteral("Cannot write the record file %1: %2").arg(file.fileName(), reason);
        return false;
    };
    if (QFileInfo(file.fileName()).isDir())
        return fail(QStringLiteral("it is a directory"));
    // Append mode puts every write at the current end of the file, even when another process has
    // written since this one opened it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(file.errorString());
    // The header of a new file, and a proof that the lock and the write work.
    QString reason;
    // With an empty line, an empty file gets only the header. An existing file gets nothing, so
    // there this proves the lock alone.
    return writeLocked(QByteArray(), true, &reason) || fail(reason);
}

RecordSink::Appended RecordFile::append(const RunRecord &record, QString *error)
{
    QString reason;
    if (writeLocked(csvLine(record.fields()), false, &reason))
        return Appended::Written;
    *error = QStringLiteral("Cannot write the record file %1: %2").arg(file.fileName(), reason);
    return Appended::Failed;
}

bool RecordFile::writeLocked(const QByteArray &line, bool withHeader, QString *error)
{
    const int fd = file.handle();
    int locked;
    // The loop retries only on EINTR; any other flock failure is reported below.
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        *error = QStringLiteral("cannot lock the file: %1").arg(systemError());
        return false;
    }
    QByteArray text = line;
    // Checked under the lock, so two processes starting on one new file cannot both write a
    // header. An end offset of 0 means the file is empty.
    if (withHeader && ::lseek(fd, 0, SEEK_END) == 0)
        text.prepend(headerLine());
    // Nothing written means nothing to sync: open() on an existing file skips the fsync.
    const bool written = writeAll(fd, text) && (text.isEmpty() || ::fsync(fd) == 0);
    if (!written)
        *error = systemError();
    ::flock(fd, LOCK_UN);
    return written;
}
