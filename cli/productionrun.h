#ifndef PRODUCTIONRUN_H
#define PRODUCTIONRUN_H

#include "conversation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <memory>

// What the command line was asked to do.
struct ProductionOptions
{
    QString port;
    QString profile;
    QString device = QStringLiteral("0");
    int baud = 9600;
    QString settingsFile = QStringLiteral("settings.ini");
    bool settingsFileGiven = false;
    QString recordFile;
    int timeoutSeconds = 10;
    int pollMs = 500;
};

// The exit status of a production run, as --help lists it.
enum ExitStatus {
    ExitPassed = 0,
    ExitRejected = 1,
    ExitCheckFailed = 2,
    ExitNoAnswer = 3,
    ExitPortNotOpen = 4,
    ExitBadValue = 5,
    ExitUsage = 64,
};

// True when the arguments ask for the command line rather than the window.
bool wantsCommandLine(const QStringList &arguments);

// Reads the command line. Prints help or the version and exits for those;
// returns false with the reason in `error` for a bad command line.
bool parseProductionOptions(const QStringList &arguments, ProductionOptions *options, QString *error);

// One module configured without a display: the conversation of "一键配置"
// on the automatic tab, on a port of its own, with each transcript line on
// standard output and the outcome on standard error. Ends the application
// with the exit status.
class ProductionRun : public QObject
{
    Q_OBJECT

public:
    explicit ProductionRun(const ProductionOptions &options);
    ~ProductionRun() override;
    // Begins once the event loop runs.
    void start();

private:
    void run();
    void poll();
    void onConversationFinished(Conversation::Outcome outcome, const QString &message, const QString &detail);
    void finish(ExitStatus status, const QString &outcome, const QString &detail);

    ProductionOptions options;
    FormValues values;
    QSerialPort port;
    QTimer pollTimer;
    Conversation conversation;
    QElapsedTimer clock;
    QDateTime started;
    bool finished = false;
};

#endif // PRODUCTIONRUN_H
