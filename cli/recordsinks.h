#ifndef RECORDSINKS_H
#define RECORDSINKS_H

#include "productionoptions.h"
#include "recordsink.h"

#include <memory>

// The sink that --record names (a database for a URL, a CSV file otherwise);
// null when there is none. Not yet opened: the record writer opens it on its
// own thread.
std::unique_ptr<RecordSink> recordSinkFor(const ProductionOptions &options);

#endif // RECORDSINKS_H
