// Rows into one PostgreSQL database from many station processes at once,
// through the command line's own record sink: a private server (as the
// tests start one), N processes inserting M rows each, each insert in its own
// transaction. Prints a Markdown section for docs/benchmarks.md.
//
//   recordbench [PROCESSES [ROWS]]            (default 16 processes, 200 rows)
//   recordbench --insert URL ROWS SPOOL       (one station process)

#include "postgresserver.h"
#include "recorddatabase.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One station: opens the sink, then appends `rows` records. Prints the wall
// clock (ms since the epoch) at the first insert and after the last, then
// each insert's time in microseconds.
int insertRows(const QString &url, int rows, const QString &spool)
{
    // Each station opens its own connection with its own spool. A failure ends the station with
    // status 1 and the reason on standard error, where measure reads it.
    RecordDatabase database(url, spool);
    QString error;
    if (!database.open(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // One record serves every row, and only its start time changes per insert. The port name
    // follows the process id modulo 100, so stations tend to differ.
    RunRecord record;
    record.port = QStringLiteral("/dev/ttyUSB%1").arg(QCoreApplication::applicationPid() % 100);
    record.deviceType = QStringLiteral("USR-W610");
    record.profile = QStringLiteral("customSTA");
    record.role = QStringLiteral("STA");
    record.networkName = QStringLiteral("Plant-0017");
    record.outcome = QStringLiteral("passed");
    record.seconds = 7.3;
    std::vector<qint64> micros;
    const qint64 began = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer clock;
    for (int i = 0; i < rows; ++i) {
        record.started = QDateTime::currentDateTime();
        // The clock restarts for each insert, so every entry in micros is one append's latency:
        // nanoseconds divided by 1000.
        clock.start();
        if (database.append(record, &error) != RecordSink::Appended::Written) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        micros.push_back(clock.nsecsElapsed() / 1000);
    }
    // The line reads "began end us us …". measure takes the first two fields as wall-clock
    // milliseconds and the rest as per-insert microseconds.
    std::printf("%lld %lld", static_cast<long long>(began),
                static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    for (qint64 us : micros)
        std::printf(" %lld", static_cast<long long>(us));
    std::printf("\n");
    return 0;
}

// The vector is taken by value and sorted as a copy. The index is fraction × count, truncated and
// clamped to the last entry. With 3200 values, 0.95 picks sorted entry 3040, and 1.0 gives 3200,
// clamped to 3199, which is the slowest. Microseconds become milliseconds.
double percentile(std::vector<qint64> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values.at(std::min(values.size() - 1, size_t(fraction * double(values.size())))) / 1000.0;
}

int measure(int processes, int rows)
{
    PostgresServer server;
    server.setDurable(true); // as a line's server runs: each commit waits for the disk
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir spools;
    const QString url = server.url(server.password());
    {
        // The scope closes this connection before any station starts.
        RecordDatabase creator(url, spools.filePath(QStringLiteral("creator"))); // the table, before the clock
        if (!creator.open(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < processes; ++i) {
        stations.push_back(std::make_unique<QProcess>());
        // Each station is this same executable run with --insert, each with its own spool named by
        // its index under the temporary folder.
        stations.back()->start(QCoreApplication::applicationFilePath(),
                               {"--insert", url, QString::number(rows), spools.filePath(QString::number(i))});
    }
    qint64 first = 0, last = 0;
    std::vector<qint64> micros;
    for (auto &station : stations) {
        // Stations are awaited in start order, up to ten minutes each, and any failure or nonzero
        // exit ends the whole measurement.
        if (!station->waitForFinished(600000) || station->exitCode() != 0) {
            std::fprintf(stderr, "a station failed: %s\n", station->readAllStandardError().constData());
            return 1;
        }
        const QStringList numbers = QString::fromLatin1(station->readAllStandardOutput()).split(
            QLatin1Char(' '), Qt::SkipEmptyParts);
        // first is the earliest start of any station (0 meaning none yet) and last is the latest
        // end, so the wall time spans from the first insert anywhere to the last.
        first = first == 0 ? numbers.value(0).toLongLong() : std::min(first, numbers.value(0).toLongLong());
        last = std::max(last, numbers.value(1).toLongLong());
        for (int i = 2; i < numbers.size(); ++i)
            micros.push_back(numbers.at(i).toLongLong());
    }
    // The query's first line holds the row count and the distinct row ids, separated by '|', which
    // the report shows as "count, distinct".
    const QStringList counted = server.query(QStringLiteral("select count(*), count(distinct row_id) from wificonfig_runs"));
    // For example, 16 × 200 = 3200 rows over 4.00 s gives 800 rows per second.
    const double seconds = double(last - first) / 1000.0;
    const int total = processes * rows;
    std::printf("## Records into one PostgreSQL database from %d station processes\n\n", processes);
    std::printf("Made by `bench/record-insert.sh` on %s: %d processes started at once, each opening\n"
                "its own connection (`RecordDatabase`, as `--record postgresql://...` does) and\n"
                "inserting %d rows, each in its own transaction, one after the other; a private\n"
                "PostgreSQL server (Debian's, its default settings: each commit flushed to disk) on the\n"
                "same %d cores, over TCP on 127.0.0.1. The table held %s rows (count, distinct row\n"
                "ids) afterwards.\n\n",
                qPrintable(QDate::currentDate().toString(Qt::ISODate)), processes, rows, QThread::idealThreadCount(),
                qPrintable(counted.value(0).replace(QLatin1Char('|'), QStringLiteral(", "))));
    std::printf("| rows | wall time | rows per second | time per insert: median | 95th percentile | slowest |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::printf("| %d | %.2f s | %.0f | %.2f ms | %.2f ms | %.2f ms |\n\n", total, seconds,
                seconds > 0 ? total / seconds : 0.0, percentile(micros, 0.5), percentile(micros, 0.95),
                percentile(micros, 1.0));
    std::printf("A station writes one row per unit, and a unit takes 7 s or more.\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == QLatin1String("--insert"))
        return insertRows(arguments.value(2), arguments.value(3).toInt(), arguments.value(4));
    // The defaults are 16 processes and 200 rows. A non-number reads as 0, which the max below
    // raises to 1.
    const int processes = arguments.size() > 1 ? arguments.at(1).toInt() : 16;
    const int rows = arguments.size() > 2 ? arguments.at(2).toInt() : 200;
    return measure(std::max(processes, 1), std::max(rows, 1));
}
