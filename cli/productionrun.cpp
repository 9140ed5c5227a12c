#include "productionrun.h"

#include "keymask.h"
#include "portidentity.h"
#include "readingoutput.h"
#include "recorddatabase.h"
#include "recordsinks.h"
#include "terminaloutput.h"
#include "unitvalues.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

using TerminalOutput::Stream;

constexpr int endPollMs = 20;
constexpr int recordWaitNoticeMs = 1000; // the record's lock held this long at the end is told
constexpr int signalGraceMs = 1000;      // after a signal, the records and the terminal get this long

ExitStatus exitForSignal(int signalNumber)
{
    switch (signalNumber) {
    case SIGHUP:
        return ExitHangUp;
    case SIGTERM:
        return ExitTerminate;
    default:
        return ExitInterrupt;
    }
}

QString roleOf(const FormValues &values)
{
    return values.accessPoint() ? QStringLiteral("AP") : QStringLiteral("STA");
}

// A transcript entry as the lines a terminal shows: a batch may hold several
// answers and their line ends ("AT+WMODE=STA\r\r\n+ok\r\n\r\n"). Each
// physical line on its own, without the blank ones the line ends make; a stamp
// left bare by a batch that starts with a line end ("[hh:mm:ss]RECV:" then
// "\r\n+ok=...") takes the first line after it.
QStringList physicalLines(const QString &entry)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]+"));
    static const QRegularExpression bareStamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\][A-Z]+:$"));
    QStringList lines = entry.split(lineEnds, Qt::SkipEmptyParts);
    if (lines.size() > 1 && bareStamp.match(lines.first()).hasMatch()) {
        const QString firstAfterStamp = lines.takeAt(1);
        lines.first() += firstAfterStamp;
    }
    return lines;
}

bool succeeded(const QString &word)
{
    return word == QLatin1String("passed") || word == QLatin1String("verified") || word == QLatin1String("read");
}

} // namespace

ProductionRun::ProductionRun(const ProductionOptions &options)
    : options(options)
{
    connect(&signalWatch, &SignalWatch::caught, this, &ProductionRun::onSignal);
    giveUpRecords.setSingleShot(true);
    connect(&giveUpRecords, &QTimer::timeout, this, [this] {
        if (writer)
            writer->stopWaiting();
    });
    connect(&endPoll, &QTimer::timeout, this, &ProductionRun::finishWhenDone);
}

ProductionRun::~ProductionRun() = default;

bool ProductionRun::prepare(QString *error)
{
    QHash<QString, QString> portOfDevice;
    QList<UnitLine> lines = options.units;
    if (!options.watchPatterns.isEmpty()) {
        // Any port the units file does not name gets the profile and --set.
        units.push_back(Unit{UnitLine{options.watchPatterns.join(QLatin1Char(' ')), QString(), {}}, {}, {}});
        if (!unitValues(options, units.front().line, &units.front().values, error))
            return false;
        units.front().refused = refusedValues(units.front().values);
        watch = std::make_unique<PortWatch>(options.watchPatterns, options.watchNewOnly);
        connect(watch.get(), &PortWatch::portAppeared, this, &ProductionRun::onPortAppeared);
        for (const UnitLine &line : lines) {
            if (!watch->matches(line.port)) {
                *error = QStringLiteral("%1 in %2 matches no --watch pattern.").arg(line.port, options.unitsFile);
                return false;
            }
        }
    }
    for (const UnitLine &line : lines) {
        Unit unit{line, {}, {}};
        if (options.read) // only the device type: it picks the queries
            unit.values.devType = deviceTypeIndex(options.device);
        else if (!unitValues(options, line, &unit.values, error))
            return false;
        else
            unit.refused = refusedValues(unit.values);
        // One device, one run: two names of one port would both talk to it.
        const QString device = deviceIdentity(line.port);
        if (portOfDevice.contains(device)) {
            *error = QStringLiteral("Ports %1 and %2 are the same device: each port once.")
                         .arg(portOfDevice.value(device), line.port);
            return false;
        }
        portOfDevice.insert(device, line.port);
        units.push_back(unit);
    }
    if (auto sink = recordSinkFor(options)) {
        writer = std::make_unique<RecordWriter>(std::move(sink));
        connect(writer.get(), &RecordWriter::opened, this, &ProductionRun::onRecordOpened);
        connect(writer.get(), &RecordWriter::appended, this, &ProductionRun::onRecordAppended);
    }
    return true;
}

// The record is opened on its thread before anything is sent; a signal
// meanwhile ends the program with nothing sent.
void ProductionRun::start()
{
    if (writer)
        writer->open();
    else
        QTimer::singleShot(0, this, [this] { onRecordOpened(true, QString()); });
}

void ProductionRun::onRecordOpened(bool ok, const QString &error)
{
    if (signalTaken) {
        exitNow();
        return;
    }
    if (!ok) {
        // A database's reason is a whole sentence, its URL's password masked.
        TerminalOutput::print(Stream::Err, isDatabaseUrl(options.recordFile)
                                               ? QStringLiteral("wificonfig: %1").arg(error)
                                               : QStringLiteral("wificonfig: Cannot write the record file %1: %2")
                                                     .arg(writer->shownName(), error));
        exitStatus = ExitUsage;
        exitNow();
        return;
    }
    started = true;
    const bool anyRefused = std::any_of(units.cbegin(), units.cend(), [](const Unit &unit) { return !unit.refused.isEmpty(); });
    if (anyRefused)
        refuseValues();
    else
        startPorts();
}

// Every value is checked before any port is touched: a refused one stops the
// whole command, each refused unit told and recorded.
void ProductionRun::refuseValues()
{
    const QDateTime now = QDateTime::currentDateTime();
    for (const Unit &unit : units) {
        if (unit.refused.isEmpty())
            continue;
        const QString message = refusalMessage(unit.refused);
        TerminalOutput::print(Stream::Err, unit.line.port + QStringLiteral(": ") + message);
        keep(recordOf(unit, now, QStringLiteral("bad-value"), 0, message), ExitBadValue);
    }
    finishWhenDone();
}

// Every port at once; with --watch, each as it appears.
void ProductionRun::startPorts()
{
    if (watching()) {
        watch->start();
        return;
    }
    std::vector<quint64> ids;
    for (const Unit &unit : units)
        ids.push_back(addRun(unit));
    for (const quint64 id : ids) {
        const auto it = going.find(id); // a port that did not open has ended already
        if (it != going.end())
            it->second.run->start();
    }
}

quint64 ProductionRun::addRun(const Unit &unit, const QString &device)
{
    const quint64 id = nextRunId++;
    Going &run = going[id];
    run.unit = unit;
    run.device = device;
    run.run = std::make_unique<PortRun>(unit.line.port, unit.values, options);
    connect(run.run.get(), &PortRun::transcriptLine, this, [this, id](const QString &line) { printTranscriptLine(id, line); });
    connect(run.run.get(), &PortRun::finished, this, [this, id] { onPortFinished(id); });
    ++runsGoing;
    return id;
}

// A new unit: the values of the units file's row for its slot (by name, or
// the device the row's name reaches), else those of every port.
void ProductionRun::onPortAppeared(const QString &port, const QString &device)
{
    Unit unit = units.front();
    const auto slot = std::find_if(units.cbegin() + 1, units.cend(), [&](const Unit &row) {
        return row.line.port == port || deviceIdentity(row.line.port) == device;
    });
    if (slot != units.cend())
        unit = *slot;
    unit.line.port = port;
    const quint64 id = addRun(unit, device);
    going.at(id).run->start();
}

// Standard output holds only the JSON objects when they are asked for, and
// with --watch only the line of each unit. With several ports, every line
// starts with its port. Otherwise the transcript goes to standard error
// beside the outcome lines: each port's last line is held back, so that the
// outcome the conversation tells is not printed twice.
void ProductionRun::printTranscriptLine(quint64 id, const QString &entry)
{
    const auto it = going.find(id);
    if (it == going.end()) // a run that has ended has nothing more to tell
        return;
    Going &run = it->second;
    const QString prefix = watching() || units.size() > 1 ? run.run->portName() + QStringLiteral(": ") : QString();
    for (const QString &line : physicalLines(entry)) {
        if (!options.json && !options.read && !watching()) {
            TerminalOutput::print(Stream::Out, prefix + line);
            continue;
        }
        if (!run.heldLine.isNull())
            TerminalOutput::print(Stream::Err, run.heldLine);
        run.heldLine = prefix + line;
    }
}

void ProductionRun::onPortFinished(quint64 id)
{
    const auto it = going.find(id);
    Going &ended = it->second;
    const PortRun &run = *ended.run;
    const PortOutcome &outcome = run.outcome();
    const QString told = shown(outcome.message, run.unitValues());
    const QString prefix = watching() || units.size() > 1 ? run.portName() + QStringLiteral(": ") : QString();
    if (!ended.heldLine.isNull() && ended.heldLine != prefix + told)
        TerminalOutput::print(Stream::Err, ended.heldLine);
    ended.heldLine.clear();
    TerminalOutput::print(Stream::Err, run.portName() + QStringLiteral(": ") + told);
    Unit unit = ended.unit;
    unit.values = run.unitValues(); // the rate an instrument type chose
    const RunRecord record = recordOf(unit, run.startedAt(), outcome.word, run.seconds(), outcome.detail);
    keep(record, outcome.status);
    // A watch frees each run as it ends (without one, the runs stay for
    // --read's settings at the end). The run is still sending this signal:
    // it is freed once that has returned.
    if (watching()) {
        printUnitEnded(record);
        watch->runEnded(ended.device);
        if (endedRuns.empty())
            QTimer::singleShot(0, this, [this] { endedRuns.clear(); });
        endedRuns.push_back(std::move(ended.run));
        going.erase(it);
    }
    if (--runsGoing == 0 && (!watching() || signalTaken))
        finishWhenDone();
}

// A watch never ends by itself: each unit is told on standard output as it
// ends, its JSON object or a line "PORT<tab>UNIT<tab>OUTCOME<tab>SECONDS"
// (the unit "-" when the units file does not name it).
void ProductionRun::printUnitEnded(const RunRecord &record) const
{
    if (options.json) {
        printJsonObject(record);
        return;
    }
    TerminalOutput::print(Stream::Out, QStringLiteral("%1\t%2\t%3\t%4")
                                           .arg(record.port, record.unit.isEmpty() ? QStringLiteral("-") : record.unit,
                                                record.outcome, QString::number(record.seconds, 'f', 1)));
}

// Every run still going stops where it is; each is recorded as it ends.
// The first signal decides: later ones change nothing. The records get a
// second more: a record lock another program holds is not waited on past it.
void ProductionRun::onSignal(int signalNumber)
{
    if (signalTaken)
        return;
    signalTaken = true;
    signalClock.start();
    const ExitStatus status = exitForSignal(signalNumber);
    // A watch between units is simply stopped: only a run it cuts (its
    // record says interrupted) raises the status.
    if (!watching())
        exitStatus = qMax(exitStatus, int(status));
    giveUpRecords.start(signalGraceMs);
    if (!started) { // the record is still being opened: nothing was sent
        if (writer)
            writer->stopWaiting();
        else
            exitNow();
        return;
    }
    if (watching())
        watch->stop();
    std::vector<quint64> ids; // each run leaves the table as it ends
    for (const auto &run : going)
        ids.push_back(run.first);
    for (const quint64 id : ids) {
        const auto it = going.find(id);
        if (it != going.end())
            it->second.run->interrupt(status);
    }
    if (runsGoing == 0)
        finishWhenDone();
}

RunRecord ProductionRun::recordOf(const Unit &unit, const QDateTime &started, const QString &word, double seconds,
                                  const QString &detail) const
{
    RunRecord record;
    record.started = started.toOffsetFromUtc(started.offsetFromUtc());
    record.port = unit.line.port;
    record.deviceType = deviceTypeNames().value(unit.values.devType);
    record.profile = options.profile;
    record.role = roleOf(unit.values);
    record.networkName = unit.values.networkName();
    record.outcome = word;
    record.seconds = seconds;
    record.overrides = overridesText(options.overrides + unit.line.values);
    record.detail = withoutKeys(detail, unit.values);
    record.unit = unit.line.unit;
    record.station = options.station;
    record.operatorName = options.operatorName;
    record.version = QCoreApplication::applicationVersion();
    return record;
}

// A watch keeps only the counts: its memory stays flat over any number of units.
void ProductionRun::keep(const RunRecord &record, int status)
{
    if (!watching())
        records << record;
    ++unitsEnded;
    if (succeeded(record.outcome))
        ++unitsPassed;
    else
        ++unitsFailed[record.outcome];
    exitStatus = qMax(exitStatus, status);
    if (writer)
        writer->append(record);
}

// A module without its record line is not done: the line must see it.
// Results come in the order the records were appended. A database's row
// that went only to the spool counts as missing until a later insert of this
// process goes through (it takes the spooled rows with it).
void ProductionRun::onRecordAppended(const RunRecord &record, RecordSink::Appended result, const QString &error)
{
    switch (result) {
    case RecordSink::Appended::Written:
        rowSpooled = false;
        return;
    case RecordSink::Appended::Spooled:
        rowSpooled = true;
        TerminalOutput::print(Stream::Err, QStringLiteral("wificonfig: %1 (the row of %2)").arg(error, record.port));
        return;
    case RecordSink::Appended::Failed:
        break;
    }
    TerminalOutput::print(Stream::Err,
                          isDatabaseUrl(options.recordFile)
                              ? QStringLiteral("wificonfig: %1 (the row of %2 is missing)").arg(error, record.port)
                              : QStringLiteral("wificonfig: Cannot write the record file %1: %2 (the line of %3 is missing)")
                                    .arg(writer->shownName(), error, record.port));
    exitStatus = qMax(exitStatus, int(ExitRecordFailed));
}

// Every unit has ended: the records are written (on their thread), then the
// JSON objects and the summary are printed, then the program exits.
void ProductionRun::finishWhenDone()
{
    if (!finishing) {
        finishing = true;
        endPoll.start(endPollMs);
        waitClock.start();
    }
    // After a signal nothing is waited on for long: not a record that cannot
    // be written, not a terminal that does not read.
    if (signalTaken && signalClock.elapsed() >= 2 * signalGraceMs) {
        exitNow();
        return;
    }
    if (writer && writer->pending() > 0) {
        if (!waitNoticeGiven && waitClock.elapsed() >= recordWaitNoticeMs) {
            waitNoticeGiven = true;
            TerminalOutput::print(Stream::Err, QStringLiteral("wificonfig: waiting to write %1 record line(s) to %2")
                                                   .arg(writer->pending())
                                                   .arg(writer->shownName()));
        }
        return;
    }
    if (!printed) {
        printed = true;
        if (options.read)
            printReadings();
        else if (options.json && !watching())
            printJson();
        printSummary();
    }
    if (TerminalOutput::drained())
        exitNow();
}

// After several ports, or a watch: how many passed, and how the others ended.
void ProductionRun::printSummary() const
{
    if (!watching() && units.size() < 2)
        return;
    QStringList parts;
    for (auto it = unitsFailed.cbegin(); it != unitsFailed.cend(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    const int notRun = watching() ? 0 : int(units.size()) - unitsEnded;
    QString summary = QStringLiteral("wificonfig: %1 %2, %3 %4, %5 failed")
                          .arg(watching() ? unitsEnded : int(units.size()))
                          .arg(!watching() ? QStringLiteral("ports")
                                           : unitsEnded == 1 ? QStringLiteral("unit") : QStringLiteral("units"))
                          .arg(unitsPassed)
                          .arg(options.read        ? QStringLiteral("read")
                               : options.checkOnly ? QStringLiteral("verified")
                                                   : QStringLiteral("passed"))
                          .arg(unitsEnded - unitsPassed);
    if (!parts.isEmpty())
        summary += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (notRun > 0)
        summary += QStringLiteral(", %1 not run").arg(notRun);
    TerminalOutput::print(Stream::Err, summary);
}

// One object per unit, in the order of the command line, with every field
// of its record.
void ProductionRun::printJson() const
{
    for (const Unit &unit : units) {
        const auto record = std::find_if(records.cbegin(), records.cend(),
                                         [&unit](const RunRecord &r) { return r.port == unit.line.port; });
        if (record != records.cend())
            printJsonObject(*record);
    }
}

// Every field of a unit's record, under its column's name.
void ProductionRun::printJsonObject(const RunRecord &record) const
{
    QJsonObject object;
    const QStringList columns = RunRecord::columns();
    const QStringList fields = record.fields();
    for (int i = 0; i < columns.size(); ++i)
        object.insert(columns.at(i), fields.at(i));
    object.insert(QStringLiteral("seconds"), record.seconds);
    TerminalOutput::print(Stream::Out, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), true);
}

// --read's settings of each port that was read, in the order of the command
// line: KEY=VALUE lines (each with its port when there are several), a
// settings.ini group, or one JSON object per port (one that was not read
// says how it ended). A module whose role is not the group's ends the
// command with the check's status.
void ProductionRun::printReadings()
{
    for (const auto &entry : going) { // without --watch, every run stays here
        const PortRun &run = *entry.second.run;
        if (!run.hasEnded())
            continue;
        const ModuleReading &reading = run.reading();
        const bool read = run.outcome().status == ExitPassed;
        if (options.json) {
            QJsonObject object{{QStringLiteral("port"), run.portName()},
                               {QStringLiteral("outcome"), run.outcome().word},
                               {QStringLiteral("seconds"), run.seconds()}};
            if (read) {
                object.insert(QStringLiteral("role"), ReadingOutput::roleName(reading));
                object.insert(QStringLiteral("settings"), ReadingOutput::settings(reading, options.showKeys));
            } else {
                object.insert(QStringLiteral("detail"), shown(run.outcome().detail, run.unitValues()));
            }
            TerminalOutput::print(Stream::Out,
                                  QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)), true);
            continue;
        }
        if (!read)
            continue;
        QStringList lines;
        if (options.profileOut.isEmpty()) {
            const QString prefix = going.size() > 1 ? run.portName() + QStringLiteral(": ") : QString();
            for (const QString &line : ReadingOutput::lines(reading, options.showKeys))
                lines << prefix + line;
        } else {
            QString error;
            lines = ReadingOutput::profileGroup(options.profileOut, reading, options.showKeys, &error);
            if (lines.isEmpty()) {
                TerminalOutput::print(Stream::Err, QStringLiteral("%1: --profile-out %2: %3")
                                                       .arg(run.portName(), options.profileOut, error));
                exitStatus = qMax(exitStatus, int(ExitCheckFailed));
            }
        }
        for (const QString &line : lines)
            TerminalOutput::print(Stream::Out, line, true);
    }
}

// A JSON object that did not arrive raises the status as a record line
// does; a signal's status stays above. What is left to print is printed
// before the program exits (after a signal, for a second at most).
void ProductionRun::exitNow()
{
    if (exited)
        return;
    exited = true;
    endPoll.stop();
    const QString failure = TerminalOutput::mustArriveFailure();
    if (!failure.isEmpty()) {
        TerminalOutput::print(Stream::Err, QStringLiteral("wificonfig: Cannot write the %1 to standard output: %2")
                                               .arg(options.read ? QStringLiteral("settings read")
                                                                 : QStringLiteral("JSON objects"),
                                                    failure));
        exitStatus = qMax(exitStatus, int(ExitRecordFailed));
    }
    if (rowSpooled)
        exitStatus = qMax(exitStatus, int(ExitRecordFailed));
    if (writer && writer->pending() > 0) {
        TerminalOutput::print(Stream::Err, QStringLiteral("wificonfig: %1 record line(s) not written to %2")
                                               .arg(writer->pending())
                                               .arg(writer->shownName()));
        exitStatus = qMax(exitStatus, int(ExitRecordFailed));
    }
    QElapsedTimer clock;
    clock.start();
    auto *drainPoll = new QTimer(this);
    connect(drainPoll, &QTimer::timeout, this, [this, drainPoll, clock] {
        if (TerminalOutput::drained() || (signalTaken && clock.elapsed() >= signalGraceMs)) {
            drainPoll->stop();
            QCoreApplication::exit(exitStatus);
        }
    });
    drainPoll->start(endPollMs);
}

// What the command line prints: keys hidden unless --show-keys.
QString ProductionRun::shown(const QString &text, const FormValues &values) const
{
    return options.showKeys ? text : withoutKeys(text, values);
}
