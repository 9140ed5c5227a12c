#ifndef RUNRECORD_H
#define RUNRECORD_H

#include <QDateTime>
#include <QString>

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
};

// Appends the record as one CSV line, after a header line when the file is
// new or empty. The line goes out in one write under an exclusive lock and is
// flushed to disk, so runs on several ports can share one file. False, with
// the reason in `error`, when the file cannot be written.
bool appendRunRecord(const QString &fileName, const RunRecord &record, QString *error);

#endif // RUNRECORD_H
