#include "recordsinks.h"

#include "recorddatabase.h"
#include "recordfile.h"

// The one place that picks a sink by what --record says: a database for a
// URL (postgresql://..., sqlite:PATH), the CSV file otherwise.
std::unique_ptr<RecordSink> recordSinkFor(const ProductionOptions &options)
{
    if (options.recordFile.isEmpty())
        return nullptr;
    if (isDatabaseUrl(options.recordFile))
        return std::make_unique<RecordDatabase>(options.recordFile, options.spoolFile);
    return std::make_unique<RecordFile>(options.recordFile);
}
