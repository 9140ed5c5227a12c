#include "recordsinks.h"

#include "recorddatabase.h"

std::unique_ptr<RecordSink> openRecordSink(const QString &target, const QString &spoolFile)
{
    if (target.isEmpty())
        return nullptr;
    if (isDatabaseUrl(target))
        return std::make_unique<RecordDatabase>(target, spoolFile);
    return std::make_unique<RecordFile>(target);
}
