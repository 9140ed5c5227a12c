#ifndef RECORDFILE_H
#define RECORDFILE_H

#include "recordsink.h"

// The record as a CSV file, opened before a run sends anything so that a
// file that cannot be written stops the run before it starts. Lines go out
// in one write each under an exclusive lock, flushed to disk, so runs in
// several processes can share one file; a header line starts a new file,
// and a file whose header is not this tool's is refused. The lock is tried
// without blocking and tried again every 50 ms until it comes free or the
// record writer's thread is asked to stop (then the line fails): another
// program holding it never holds a conversation. Used from the record
// writer's thread only.
class RecordFile : public RecordSink
{
public:
    explicit RecordFile(const QString &fileName);
    ~RecordFile() override;

    // Creates the file when needed and opens it for appending; makes sure it
    // can be locked, checks an existing file's header and proves a new
    // (empty) file writable with its header. An existing file's space is
    // proven only by its lines, so append() can still fail (a full disk, a
    // file size limit, a file of /proc).
    bool open(QString *error) override;
    // A file whose last line lost its line end (a writer that died, an edit)
    // gets one first, so that this line is not glued to it.
    Appended append(const RunRecord &record, QString *error) override;
    QString shownName() const override { return fileName; }

private:
    bool lock(QString *error);
    bool checkHeader(QString *error);
    bool writeLocked(QByteArray text, bool withHeader, QString *error);

    QString fileName;
    int fd = -1;
    bool readable = false; // opened for reading too: the header and the last line end can be checked
};

#endif // RECORDFILE_H
