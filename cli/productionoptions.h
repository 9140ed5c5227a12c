#ifndef PRODUCTIONOPTIONS_H
#define PRODUCTIONOPTIONS_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the command line was asked to do.
struct ProductionOptions
{
    QStringList ports; // each runs side by side with the others
    QString profile;
    QString device = QStringLiteral("0");
    int baud = 9600;
    QString settingsFile = QStringLiteral("settings.ini");
    bool settingsFileGiven = false;
    QString recordFile; // a CSV file, or a database URL
    QString spoolFile = QStringLiteral("wificonfig-spool.jsonl"); // rows a database could not take
    int timeoutSeconds = 10;
    int pollMs = 500;
    QList<QPair<QString, QString>> overrides; // --set KEY=VALUE, in the order given
    bool checkOnly = false;
    bool json = false;
    bool showKeys = false;
    bool listProfiles = false;
};

// The exit status of a production run, as --help lists it. Several ports end
// with the highest status of their runs.
enum ExitStatus {
    ExitPassed = 0,
    ExitRejected = 1,
    ExitCheckFailed = 2,
    ExitNoAnswer = 3,
    ExitPortNotOpen = 4,
    ExitBadValue = 5,
    ExitUsage = 64,
    ExitRecordFailed = 74, // a record line could not be written after the run, or was only spooled (as EX_IOERR)
    ExitHangUp = 129,    // SIGHUP
    ExitInterrupt = 130, // SIGINT
    ExitTerminate = 143, // SIGTERM
};

// True when the arguments ask for the command line rather than the window:
// any option that is not one of Qt's own window options.
bool wantsCommandLine(const QStringList &arguments);

// Reads the command line. Prints help or the version and exits for those;
// returns false with the reason in `error` for a bad command line.
bool parseProductionOptions(const QStringList &arguments, ProductionOptions *options, QString *error);

// "defaultAP  AP, factory values" and so on, one profile a line.
QString profileListing();

#endif // PRODUCTIONOPTIONS_H
