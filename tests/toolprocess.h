#ifndef TOOLPROCESS_H
#define TOOLPROCESS_H

// The production command line started as a program by the tests, while the
// test's event loop serves its simulated modules.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtTest>

#include <memory>

struct Finished
{
    int exitCode = -1; // -1: still running at the deadline, or ended by a signal
    QString out;
    QString err;
};

// Runs wificonfig in `dir` with `arguments`, without XDG_RUNTIME_DIR (the
// command line has no use for it and must not ask for it), with `added` to
// the test's own environment.
inline std::unique_ptr<QProcess> startTool(const QString &dir, const QStringList &arguments,
                                           const QProcessEnvironment &added = QProcessEnvironment())
{
    auto process = std::make_unique<QProcess>();
    process->setWorkingDirectory(dir);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(added);
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(WIFICONFIG_PATH), arguments);
    return process;
}

inline Finished waitFor(QProcess &process, int timeoutMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    Finished finished;
    if (process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit)
        finished.exitCode = process.exitCode();
    finished.out = QString::fromUtf8(process.readAllStandardOutput());
    finished.err = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

// Waits, serving the event loop, until `done` holds; false at the deadline.
template <typename Condition>
bool waitUntil(Condition done, int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(10);
    return done();
}

inline QStringList recordLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The fields of a record line (no field of these tests holds a quote).
inline QStringList recordFields(const QString &line)
{
    QStringList fields;
    static const QRegularExpression field(QStringLiteral("(\"[^\"]*\"|[^,]*)(,|$)"));
    auto matches = field.globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        QString text = match.captured(1);
        if (text.startsWith(QLatin1Char('"')))
            text = text.mid(1, text.size() - 2);
        fields << text;
        if (match.captured(2).isEmpty())
            break;
    }
    return fields;
}

enum RecordColumn { Time, Port, Device, Profile, Role, Network, Outcome, Seconds, Set, Detail, Unit, Station, Operator, Version, Columns };

inline const QString &recordHeader()
{
    static const QString header = QStringLiteral("time,port,device,profile,role,network,outcome,seconds,set,detail,unit,station,operator,version");
    return header;
}

#endif // TOOLPROCESS_H
