#ifndef PRODUCTIONRUN_H
#define PRODUCTIONRUN_H

#include "formvalues.h"
#include "portrun.h"
#include "productionoptions.h"
#include "recordsink.h"
#include "signalwatch.h"

#include <QObject>

#include <memory>
#include <vector>

// Modules configured without a display, one per port, side by side in one
// process: each port's transcript lines as they come (prefixed with the port
// when there are several), each outcome on standard error, one record line
// per port, and --json's objects at the end. SIGINT, SIGTERM and SIGHUP stop
// every run still going and are recorded as interruptions. Ends the
// application with the highest exit status of its ports, raised to
// ExitRecordFailed when a port's record line could not be written, or went
// only to the spool with no later insert going through.
class ProductionRun : public QObject
{
    Q_OBJECT

public:
    explicit ProductionRun(const ProductionOptions &options);
    ~ProductionRun() override;

    // The unit's values and the record file, before anything is sent. False,
    // with the reason in `error`, when the run must not start.
    bool prepare(QString *error);
    // Begins once the event loop runs.
    void start();

private:
    void startPorts();
    void printTranscriptLine(const PortRun &run, const QString &entry) const;
    void onPortFinished(PortRun &run);
    void onSignal(int signalNumber);
    // False, told on standard error, when the line could not be written.
    // A row spooled is told there too, and remembered in rowSpooled.
    bool appendRecord(const PortRun &run);
    void printJson() const;
    QString shown(const QString &text) const;

    ProductionOptions options;
    FormValues values;
    std::unique_ptr<RecordSink> record; // null without --record
    bool rowSpooled = false; // a database's row waits in the spool: no later insert went through
    SignalWatch signalWatch;
    std::vector<std::unique_ptr<PortRun>> runs;
    int runsGoing = 0;
    int exitStatus = ExitPassed;
    bool signalTaken = false;
};

#endif // PRODUCTIONRUN_H
