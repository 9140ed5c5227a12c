#include "recordwriter.h"

#include "signalwatch.h"

RecordWriter::RecordWriter(std::unique_ptr<RecordSink> recordSink, QObject *parent)
    : QObject(parent)
    , thread(new QThread)
    , worker(new QObject)
    , sink(recordSink.release())
    , name(sink->shownName())
{
    thread->setObjectName(QStringLiteral("record writer"));
    worker->moveToThread(thread);
    const WatchedSignalsBlocked mainThreadOnly;
    thread->start();
}

// A sink held in a write (a disk that does not answer) is not waited on past
// a few seconds: its thread and the sink are left to the program's end.
RecordWriter::~RecordWriter()
{
    {
        // From here on a result that comes back has no one to go to.
        const std::lock_guard<std::mutex> lock(liveness->mutex);
        liveness->alive = false;
    }
    stopWaiting();
    QMetaObject::invokeMethod(worker, [worker = worker] { delete worker; }, Qt::QueuedConnection);
    thread->quit();
    if (!thread->wait(3000))
        return;
    delete sink;
    delete thread;
}

// The work runs on the writer's thread with the sink alone (which outlives
// a writer that stopped waiting for it); its result goes back only while the
// writer is there to take it.
void RecordWriter::open()
{
    QMetaObject::invokeMethod(worker, [this, sink = sink, live = liveness] {
        QString error;
        const bool ok = sink->open(&error);
        const std::lock_guard<std::mutex> lock(live->mutex);
        if (live->alive)
            QMetaObject::invokeMethod(this, [this, ok, error] { emit opened(ok, error); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void RecordWriter::append(const RunRecord &record)
{
    ++pendingCount;
    QMetaObject::invokeMethod(worker, [this, sink = sink, live = liveness, record] {
        QString error;
        const RecordSink::Appended result = sink->append(record, &error);
        const std::lock_guard<std::mutex> lock(live->mutex);
        if (!live->alive)
            return;
        QMetaObject::invokeMethod(this, [this, record, result, error] {
            --pendingCount;
            emit appended(record, result, error);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void RecordWriter::stopWaiting()
{
    thread->requestInterruption();
}
