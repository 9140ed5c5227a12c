#include "recordsinks.h"

#include "recordfile.h"

// The one place that picks a sink by what --record says: another kind of
// record (a database URL) is one more branch here.
std::unique_ptr<RecordSink> recordSinkFor(const ProductionOptions &options)
{
    if (options.recordFile.isEmpty())
        return nullptr;
    return std::make_unique<RecordFile>(options.recordFile);
}
