#ifndef PRODUCTIONOPTIONS_H
#define PRODUCTIONOPTIONS_H

#include "timing.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

using SettingValues = QList<QPair<QString, QString>>; // KEY=VALUE of settings.ini keys, in the order given

// One unit to configure: its port, and from a units file its serial or
// barcode and its own values.
struct UnitLine
{
    QString port;
    QString unit;
    SettingValues values; // override the profile and --set for this unit
};

// What the command line was asked to do.
struct ProductionOptions
{
    QList<UnitLine> units; // each port runs side by side with the others; with --watch, values per slot
    QStringList watchPatterns; // --watch: ports configured as they appear
    bool watchNewOnly = false; // --watch-new-only: not those present at start
    QString unitsFile;     // where the units came from, when from --units
    QString profile;
    QString device = QStringLiteral("0");
    int baud = 9600; // 0: --baud auto, found on each port before its run
    QString settingsFile = QStringLiteral("settings.ini");
    bool settingsFileGiven = false;
    QString recordFile; // a CSV file, or a database URL
    QString spoolFile = QStringLiteral("wificonfig-spool.jsonl"); // rows a database could not take
    int timeoutSeconds = 10;
    int pollMs = 500;
    SettingValues overrides; // --set KEY=VALUE, in the order given
    QString station;         // --station, default the host name
    QString operatorName;    // --operator
    int settleMs = Timing::commandModeSettleMs; // after "+++"
    int restartWaitMs = Timing::restartWaitMs;  // after AT+Z
    bool checkOnly = false;
    bool read = false;  // --read: the module's settings printed, nothing set
    QString profileOut; // --profile-out: printed as this settings.ini group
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
    ExitRecordFailed = 74, // a record or JSON line could not be written, or a row was only spooled (as EX_IOERR)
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
