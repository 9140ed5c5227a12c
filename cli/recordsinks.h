#ifndef RECORDSINKS_H
#define RECORDSINKS_H

#include "recordsink.h"

#include <QString>

#include <memory>

// The sink that --record names: a database for a URL (postgresql://...,
// sqlite:PATH; see RecordDatabase), the CSV file otherwise; rows a database
// cannot take go to `spoolFile`. Not opened yet: open() it on the thread that
// will append to it. Null for an empty target (no record asked for).
std::unique_ptr<RecordSink> openRecordSink(const QString &target, const QString &spoolFile);

#endif // RECORDSINKS_H
