#include "productionrun.h"

#include "keymask.h"
#include "recordsinks.h"
#include "unitvalues.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// A closed standard output fails the write and nothing more: the outcome
// still decides the exit status.
void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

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

} // namespace

ProductionRun::ProductionRun(const ProductionOptions &options)
    : options(options)
{
    connect(&signalWatch, &SignalWatch::caught, this, &ProductionRun::onSignal);
}

ProductionRun::~ProductionRun() = default;

bool ProductionRun::prepare(QString *error)
{
    if (!unitValues(options, &values, error))
        return false;
    record = openRecordSink(options.recordFile, options.spoolFile);
    return !record || record->open(error);
}

void ProductionRun::start()
{
    QTimer::singleShot(0, this, &ProductionRun::startPorts);
}

void ProductionRun::startPorts()
{
    for (const QString &port : options.ports) {
        runs.push_back(std::make_unique<PortRun>(port, values, options));
        PortRun &run = *runs.back();
        connect(&run, &PortRun::transcriptLine, this,
                [this, &run](const QString &line) { printTranscriptLine(run, line); });
        connect(&run, &PortRun::finished, this, [this, &run] { onPortFinished(run); });
    }
    runsGoing = int(runs.size());
    for (const auto &run : runs)
        run->start();
}

// Standard output holds only the JSON objects when they are asked for. With
// several ports, every line starts with its port.
void ProductionRun::printTranscriptLine(const PortRun &run, const QString &entry) const
{
    const QString prefix = runs.size() > 1 ? run.portName() + QStringLiteral(": ") : QString();
    for (const QString &line : physicalLines(entry))
        printLine(options.json ? stderr : stdout, prefix + line);
}

void ProductionRun::onPortFinished(PortRun &run)
{
    const PortOutcome &outcome = run.outcome();
    printLine(stderr, run.portName() + QStringLiteral(": ") + shown(outcome.message));
    exitStatus = qMax(exitStatus, int(outcome.status));
    // A module without its record line is not done: the line must see it.
    if (!appendRecord(run))
        exitStatus = qMax(exitStatus, int(ExitRecordFailed));
    if (--runsGoing > 0)
        return;
    if (rowSpooled)
        exitStatus = qMax(exitStatus, int(ExitRecordFailed));
    if (options.json)
        printJson();
    QCoreApplication::exit(exitStatus);
}

// Every run still going stops where it is; each is recorded as it ends.
// The first signal decides: later ones change nothing.
void ProductionRun::onSignal(int signalNumber)
{
    if (signalTaken)
        return;
    signalTaken = true;
    const ExitStatus status = exitForSignal(signalNumber);
    for (const auto &run : runs)
        run->interrupt(status);
    if (runs.empty()) // the ports had not started
        QCoreApplication::exit(status);
}

bool ProductionRun::appendRecord(const PortRun &run)
{
    if (!record)
        return true;
    const FormValues &unit = run.unitValues();
    RunRecord line;
    line.started = run.startedAt().toOffsetFromUtc(run.startedAt().offsetFromUtc());
    line.port = run.portName();
    line.deviceType = deviceTypeNames().value(unit.devType);
    line.profile = options.profile;
    line.role = roleOf(unit);
    line.networkName = unit.networkName();
    line.outcome = run.outcome().word;
    line.seconds = run.seconds();
    line.overrides = overridesText(options.overrides);
    line.detail = withoutKeys(run.outcome().detail, unit);
    QString error;
    switch (record->append(line, &error)) {
    case RecordSink::Appended::Written:
        rowSpooled = false; // the spool went in before it
        return true;
    case RecordSink::Appended::Spooled:
        rowSpooled = true;
        printLine(stderr, QStringLiteral("wificonfig: %1 (the row of %2)").arg(error, run.portName()));
        return true;
    case RecordSink::Appended::Failed:
        break;
    }
    printLine(stderr, QStringLiteral("wificonfig: %1 (the line of %2 is missing)").arg(error, run.portName()));
    return false;
}

void ProductionRun::printJson() const
{
    for (const auto &run : runs) {
        const FormValues &unit = run->unitValues();
        const QJsonObject object{
            {QStringLiteral("port"), run->portName()},
            {QStringLiteral("device"), deviceTypeNames().value(unit.devType)},
            {QStringLiteral("profile"), options.profile},
            {QStringLiteral("role"), roleOf(unit)},
            {QStringLiteral("network"), unit.networkName()},
            {QStringLiteral("outcome"), run->outcome().word},
            {QStringLiteral("detail"), shown(run->outcome().detail)},
            {QStringLiteral("seconds"), run->seconds()},
        };
        printLine(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
}

// What the command line prints: keys hidden unless --show-keys.
QString ProductionRun::shown(const QString &text) const
{
    return options.showKeys ? text : withoutKeys(text, values);
}
