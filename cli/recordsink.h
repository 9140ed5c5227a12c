#ifndef RECORDSINK_H
#define RECORDSINK_H

#include <QString>

#include <memory>

struct RunRecord;

// Where the records of a production run go: a CSV file, or a database. A
// sink is opened before anything is sent to a module (a sink that cannot
// take records stops the run with status 64) and takes one record per unit.
// open() and append() are called from one thread, the record writer's, never
// from the thread that talks to the modules: a slow disk, a held lock or a
// slow database server must not hold a conversation.
class RecordSink
{
public:
    enum class Appended {
        Written, // the record is where it belongs, durably
        Spooled, // kept in the spool file, to be written later; nothing lost
        Failed,  // the record could not be kept: told with the reason
    };

    virtual ~RecordSink() = default;

    // Ready to take records; false with the reason (never a password) when not.
    virtual bool open(QString *error) = 0;
    virtual Appended append(const RunRecord &record, QString *error) = 0;
    // How messages name the sink: a file name, or a database URL with its
    // password masked.
    virtual QString shownName() const = 0;
};

// The whole record for every user of a sink. Included last: runrecord.h
// declares the CSV file, a sink itself.
#include "runrecord.h"

#endif // RECORDSINK_H
