#ifndef PRODUCTIONRUN_H
#define PRODUCTIONRUN_H

#include "formvalues.h"
#include "portrun.h"
#include "portwatch.h"
#include "productionoptions.h"
#include "recordwriter.h"
#include "runrecord.h"
#include "signalwatch.h"
#include "valuecheck.h"

#include <QObject>
#include <QElapsedTimer>
#include <QMap>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

// Modules configured without a display, one per port, side by side in one
// process: each port's transcript lines as they come (prefixed with the port
// when there are several), each outcome on standard error, one record per
// port (written by the record writer's thread), --json's objects and a
// summary at the end. SIGINT, SIGTERM and SIGHUP stop every run still going
// and are recorded as interruptions. Ends the application with the highest
// exit status of its ports, raised to ExitRecordFailed when a record or a
// JSON object could not be written. With --watch it keeps running: each port
// that appears is a unit of its own, told in one line (or one JSON object)
// on standard output as it ends, until a signal stops it.
class ProductionRun : public QObject
{
    Q_OBJECT

public:
    explicit ProductionRun(const ProductionOptions &options);
    ~ProductionRun() override;

    // Every unit's values and every port's device, before any port is opened
    // or the record touched. False, with the reason in `error`, when the run
    // must not start (a bad command line, status 64).
    bool prepare(QString *error);
    // Begins once the event loop runs: the record is opened, then the ports
    // (or, when a value was refused, none of them).
    void start();

private:
    struct Unit
    {
        UnitLine line;
        FormValues values;
        QList<RefusedValue> refused;
    };
    // A unit's run while it goes.
    struct Going
    {
        Unit unit;
        std::unique_ptr<PortRun> run;
        QString heldLine; // with --json or --watch: its last transcript line, held back
        QString device;   // with --watch: the device the watch told
    };

    bool watching() const { return watch != nullptr; }
    void onRecordOpened(bool ok, const QString &error);
    void refuseValues();
    void startPorts();
    quint64 addRun(const Unit &unit, const QString &device = QString());
    void onPortAppeared(const QString &port, const QString &device);
    void printTranscriptLine(quint64 id, const QString &entry);
    void onPortFinished(quint64 id);
    void onSignal(int signalNumber);
    RunRecord recordOf(const Unit &unit, const QDateTime &started, const QString &word, double seconds,
                       const QString &detail) const;
    void keep(const RunRecord &record, int status);
    void printUnitEnded(const RunRecord &record) const;
    void onRecordAppended(const RunRecord &record, RecordSink::Appended result, const QString &error);
    void finishWhenDone();
    void printSummary() const;
    void printJson() const;
    void printJsonObject(const RunRecord &record) const;
    void printReadings();
    void exitNow();
    QString shown(const QString &text, const FormValues &values) const;

    ProductionOptions options;
    std::vector<Unit> units; // with --watch: first the unit of any port, then one per slot of the units file
    std::unique_ptr<RecordWriter> writer;
    bool rowSpooled = false; // a database's last row waits in the spool: no later insert went through
    SignalWatch signalWatch;
    std::unique_ptr<PortWatch> watch;                 // with --watch
    std::map<quint64, Going> going;                  // by run, in the order started; with --watch, until it ends
    std::vector<std::unique_ptr<PortRun>> endedRuns; // freed once their signal has returned
    quint64 nextRunId = 0;
    QList<RunRecord> records; // without --watch: every unit's, in the order they ended
    int unitsEnded = 0;
    int unitsPassed = 0;
    QMap<QString, int> unitsFailed; // by outcome
    int runsGoing = 0;
    int exitStatus = ExitPassed;
    bool started = false;   // the ports (or the refusal) began
    bool finishing = false; // every unit has ended
    bool signalTaken = false;
    bool waitNoticeGiven = false;
    bool printed = false; // the JSON objects and the summary
    bool exited = false;
    QElapsedTimer waitClock;   // since every unit ended
    QElapsedTimer signalClock; // since the signal
    QTimer giveUpRecords; // after a signal, the records get a second more
    QTimer endPoll;       // the end waits for the records and the terminal
};

#endif // PRODUCTIONRUN_H
