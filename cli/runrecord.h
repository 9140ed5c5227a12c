#ifndef RUNRECORD_H
#define RUNRECORD_H

#include "recordsink.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

// One line of the record file: what was configured and how it ended. Never
// the key.
struct RunRecord
{
    QDateTime started;
    QString port;
    QString deviceType;
    QString profile;
    QString role; // AP or STA
    QString networkName;
    QString outcome;
    double seconds = 0;
    QString overrides; // what --set gave, keys hidden
    QString detail;    // the command or the setting that failed, the step an interruption found
    QString unit;      // the unit's serial or barcode, when known
    QString station;   // the station (host) that ran it
    QString operatorName;
    QString version; // the tool's version

    // The record's columns, in the order every record (file or database) keeps
    // them: new columns go at the end, so that readers of older files keep working.
    static QStringList columns();
    // This record's fields as text, in the order of columns(): the time in
    // ISO 8601 (with its offset when the time carries one), the seconds with
    // one decimal.
    QStringList fields() const;
};

// The record file, opened before a run sends anything so that a file that
// cannot be written stops the run before it starts. Lines go out as CSV, in
// one write each under an exclusive lock, flushed to disk, so runs in
// several processes can share one file; a header line starts a new file.
class RecordFile : public RecordSink
{
public:
    explicit RecordFile(const QString &fileName) { file.setFileName(fileName); }
    // Creates the file when needed and opens it for appending; makes sure it
    // can be locked, and proves a new (empty) file writable with its header.
    // An existing file's space is proven only by its lines, so append() can
    // still fail (a full disk, a file size limit, a file of /proc). False,
    // with the reason in `error`, when it cannot.
    bool open(QString *error) override;
    Appended append(const RunRecord &record, QString *error) override;
    QString shownName() const override { return file.fileName(); }

private:
    bool writeLocked(const QByteArray &line, bool withHeader, QString *error);

    QFile file;
};

#endif // RUNRECORD_H
