#ifndef RUNRECORD_H
#define RUNRECORD_H

#include <QDateTime>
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

#endif // RUNRECORD_H
