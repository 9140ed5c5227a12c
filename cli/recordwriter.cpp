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
    stopWaiting();
    QMetaObject::invokeMethod(worker, [worker = worker] { delete worker; }, Qt::QueuedConnection);
    thread->quit();
    if (!thread->wait(3000))
        return;
    delete sink;
    delete thread;
}

void RecordWriter::open()
{
    QMetaObject::invokeMethod(worker, [this] {
        QString error;
        const bool ok = sink->open(&error);
        QMetaObject::invokeMethod(this, [this, ok, error] { emit opened(ok, error); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void RecordWriter::append(const RunRecord &record)
{
    ++pendingCount;
    QMetaObject::invokeMethod(worker, [this, record] {
        QString error;
        const RecordSink::Appended result = sink->append(record, &error);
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
