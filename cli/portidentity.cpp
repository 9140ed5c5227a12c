/*
 * Uses stat to turn a port name into comparable text: the device number of a character device, the
 * device and inode of any other file, or a path when stat fails.
 */
#include "portidentity.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <sys/stat.h>

QString deviceIdentity(const QString &port)
{
    const QByteArray path = QFile::encodeName(port);
    struct stat status = {};
    // If stat fails, the realpath is used, or else the absolute path.
    if (::stat(path.constData(), &status) != 0) {
        char *resolved = ::realpath(path.constData(), nullptr);
        const QString name = resolved ? QFile::decodeName(resolved) : QFileInfo(port).absoluteFilePath();
        std::free(resolved);
        return QStringLiteral("name ") + name;
    }
    if (S_ISCHR(status.st_mode))
        return QStringLiteral("device %1").arg(quint64(status.st_rdev));
    return QStringLiteral("file %1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}
