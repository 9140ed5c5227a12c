#ifndef RECORDWRITER_H
#define RECORDWRITER_H

#include "recordsink.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <mutex>

// Writes records from a thread of its own, which owns the sink: open() and
// append() of the sink run there, so a held lock, a slow disk or a slow
// database never holds a conversation. Results come back as signals, in the
// order asked, on the thread that asked.
class RecordWriter : public QObject
{
    Q_OBJECT

public:
    explicit RecordWriter(std::unique_ptr<RecordSink> sink, QObject *parent = nullptr);
    // Stops waiting (see stopWaiting()) and ends the thread.
    ~RecordWriter() override;

    QString shownName() const { return name; }
    void open();
    void append(const RunRecord &record);
    // Records asked for whose result has not come back.
    int pending() const { return pendingCount; }
    // A sink waiting (on a lock) gives up: what it has not written fails,
    // and so does every record asked for later.
    void stopWaiting();

signals:
    void opened(bool ok, const QString &error);
    void appended(const RunRecord &record, RecordSink::Appended result, const QString &error);

private:
    QThread *thread; // left running (and the sink with it) when a write does not come back at the end
    QObject *worker; // lives in `thread`: what is queued to it runs there
    RecordSink *sink;
    QString name;
    int pendingCount = 0;
    // Whether the writer is still there to take a result: shared with the
    // work queued to the thread, which may finish after the writer is gone.
    struct Liveness
    {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
};

#endif // RECORDWRITER_H
