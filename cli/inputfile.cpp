/*
 * Reads a named file or standard input line by line within fixed bounds and hands each line to the
 * caller's taker. openInput refuses a folder and opens either stdin or the named file.
 * readBoundedLines then loops until the end of input, a read error, a crossed bound or the taker's
 * false.
 */
#include "inputfile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool openInput(QFile &file, const QString &fileName, const QString &what, QString *error)
{
    const bool standardInput = fileName == QLatin1String("-");
    if (!standardInput && QFileInfo(fileName).isDir()) {
        *error = QStringLiteral("The %1 %2 is a folder, not a file").arg(what, fileName);
        return false;
    }
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        *error = QStringLiteral("Cannot read the %1 %2: %3").arg(what, fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool readBoundedLines(const QString &fileName, const QString &what, const LineTaker &take, QString *error)
{
    QFile file;
    if (fileName != QLatin1String("-"))
        file.setFileName(fileName);
    if (!openInput(file, fileName, what, error))
        return false;
    const QString shownName = fileName == QLatin1String("-") ? QStringLiteral("(standard input)") : fileName;
    // One byte more than a line may hold, and its line end: a longer line is
    // seen as such without reading its rest.
    QByteArray buffer(InputBounds::maxLineBytes + 2, Qt::Uninitialized);
    for (int number = 1;; ++number) {
        // readLine reads at most the buffer's size minus one bytes. A 5000-byte line therefore
        // comes back as 4097 bytes with no '\n' and fails the length test, while a 4096-byte line
        // ending in '\n' passes once chopped.
        const qint64 got = file.readLine(buffer.data(), buffer.size());
        // Zero or fewer bytes with no error is the end of input, so an empty file succeeds.
        if (got <= 0) {
            if (file.error() == QFileDevice::NoError)
                return true;
            *error = QStringLiteral("Cannot read the %1 %2: %3").arg(what, shownName, file.errorString());
            return false;
        }
        // This is tested only when one more line arrives, so exactly maxLines lines pass.
        if (number > InputBounds::maxLines) {
            *error = QStringLiteral("The %1 %2 holds more than %3 lines").arg(what, shownName).arg(InputBounds::maxLines);
            return false;
        }
        QByteArray line(buffer.constData(), int(got));
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > InputBounds::maxLineBytes || line.contains('\0')) {
            *error = QStringLiteral("Line %1 of the %2 %3 is longer than %4 bytes or not text")
                         .arg(number)
                         .arg(what, shownName)
                         .arg(InputBounds::maxLineBytes);
            return false;
        }
        if (!take(QString::fromUtf8(line), number, error))
            return false;
    }
}
