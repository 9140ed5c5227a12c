#include "runrecord.h"

#include <QFile>
#include <QStringList>

#include <sys/file.h>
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
        if (written < 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool appendRunRecord(const QString &fileName, const RunRecord &record, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = file.errorString();
        return false;
    }
    const int fd = file.handle();
    if (::flock(fd, LOCK_EX) != 0) {
        *error = QStringLiteral("cannot lock the file");
        return false;
    }
    QByteArray text;
    if (::lseek(fd, 0, SEEK_END) == 0)
        text = csvLine({QStringLiteral("time"), QStringLiteral("port"), QStringLiteral("device"),
                        QStringLiteral("profile"), QStringLiteral("role"), QStringLiteral("network"),
                        QStringLiteral("outcome"), QStringLiteral("seconds")});
    text += csvLine({record.started.toString(Qt::ISODate), record.port, record.deviceType, record.profile, record.role,
                     record.networkName, record.outcome, QString::number(record.seconds, 'f', 1)});
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    ::flock(fd, LOCK_UN);
    if (!written)
        *error = QStringLiteral("write failed");
    return written;
}
