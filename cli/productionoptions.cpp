/*
 * Turns the program's arguments into a ProductionOptions, or into one error message and a false
 * return. wantsCommandLine is called first, on the raw arguments, to choose between the window and
 * this path. parseProductionOptions then runs QCommandLineParser over the options built here and
 * hands the result to readParsed. readParsed checks in a fixed order: repeated single-valued
 * options, stray words, the port sources, --set, the --read rules, the required port and profile,
 * then numbers and names. The first failing step writes `error` and stops the chain, so later
 * steps can assume the earlier ones passed.
 */
#include "productionoptions.h"

#include "inputfile.h"
#include "profiles.h"
#include "unitsfile.h"
#include "unitvalues.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// Passed to setApplicationDescription, so --help prints it above the option list; its exit
// statuses describe the ExitStatus values in the header.
const QString helpText = QStringLiteral(
    "Configures serial-to-Wi-Fi modules without a window: command mode, the\n"
    "configuration run, the restart and the read-back check, as \"一键配置\" on the\n"
    "automatic tab does after a profile button. Several ports run side by side.\n"
    "Each transcript line goes to standard output as it happens (to standard error\n"
    "with --json); the outcome of each port and its detail to standard error.\n"
    "Keys are shown as ******** unless --show-keys is given; the module always\n"
    "gets the real key. Without options the program starts its window.\n"
    "\n"
    "--read prints the settings a module holds for its present role (KEY=VALUE\n"
    "lines, --json one object a port, --profile-out NAME a settings.ini group to\n"
    "paste) after command mode and the read-back's queries; nothing is set, the\n"
    "module is not restarted, no profile is needed and nothing is recorded. The\n"
    "transcript and the outcomes go to standard error. Without --show-keys the\n"
    "group leaves the key out.\n"
    "\n"
    "--set and the columns of --units take the keys of settings.ini (WifiName,\n"
    "WifiPassword, IpAddress, Mask, GateWay, BaudRate, DataBit, CheckBit, StopBit,\n"
    "Flow, PackTime, NetPort, NetIP, Protocol) and Addressing: DHCP or STATIC, a\n"
    "station's addressing (STATIC sends IpAddress, Mask and GateWay). A key the run\n"
    "does not send is refused. A units file is CSV with a header line: a port\n"
    "column, an optional unit column (the unit's serial or barcode) and any of\n"
    "those keys, one row per port; it keeps keys off the command line.\n"
    "\n"
    "--watch keeps running: each port that matches appears as a unit, is run once\n"
    "while it stays plugged in, and ends with one line on standard output (port,\n"
    "unit, outcome, seconds; with --json its object). A --units row names a slot.\n"
    "\n"
    "Exit status (the highest of all ports; after --watch, 0 unless a unit failed\n"
    "or a signal cut a run):\n"
    "  0   the check passed, or the module was read\n"
    "  1   a command was rejected three times (设置失败)\n"
    "  2   the check failed (配置确认失败); a read got an answer it cannot use\n"
    "      (读取失败), or a module whose role is not --profile-out's\n"
    "  3   the module gave no answer within the time limit\n"
    "  4   the port did not open, or was lost\n"
    "  5   a value was refused; no port was opened (参数错误)\n"
    "  64  a bad command line, settings, ports, units or record file, a database\n"
    "      that cannot be reached, or a port given twice; nothing was sent\n"
    "  74  a port's record line or a JSON object could not be written, or a\n"
    "      database's row is only in the spool file\n"
    "  129, 130, 143  stopped by SIGHUP, SIGINT (Ctrl+C) or SIGTERM; later\n"
    "      signals change nothing");

// Names are Latin-1, but descriptions are decoded as UTF-8 because some hold non-ASCII text.
QCommandLineOption valued(const char *name, const char *description, const char *valueName,
                          const char *defaultValue = nullptr)
{
    QCommandLineOption option(QLatin1String(name), QString::fromUtf8(description), QLatin1String(valueName));
    // With a default, parser.value() returns it when the option is absent while isSet() stays
    // false; readParsed relies on that difference for --settings, --spool and --station.
    if (defaultValue)
        option.setDefaultValue(QLatin1String(defaultValue));
    return option;
}

// A flag has no value name, so optionBeforePositional never skips the word after it.
QCommandLineOption flag(const char *name, const char *description)
{
    return QCommandLineOption(QLatin1String(name), QString::fromUtf8(description));
}

// The command line's own options.
QList<QCommandLineOption> productionOptions()
{
    // The options with a value name here are the ones optionBeforePositional counts as taking the
    // next word; --device, --baud, --timeout, --poll, --settle and --restart-wait carry defaults,
    // so their values are never empty.
    return {
        valued("port", "A serial port (such as /dev/ttyUSB0); repeat it for several.", "PORT"),
        valued("ports-from", "Ports to configure, one a line; # starts a comment; - reads standard input.", "FILE"),
        valued("units", "CSV of the units: port, unit and settings keys per row; replaces --port.", "FILE"),
        valued("watch", "Keep running and configure each port matching PATTERN (such as '/dev/ttyUSB*') as it "
                        "appears, until SIGINT or SIGTERM; repeatable. A --units row names a slot.", "PATTERN"),
        flag("watch-new-only", "With --watch, leave the ports present at start alone."),
        valued("profile", "defaultAP, defaultSTA, customAP or customSTA.", "NAME"),
        valued("device", "Device type: 0, 1, 2, or its text (default 0, 环境参数测试仪).", "TYPE", "0"),
        valued("baud", "The line's baud rate (default 9600), or auto: the rate at which the module answers\n"
                       "\"+++\", tried in the order 9600, 115200, 19200, 38400, 57600.", "RATE", "9600"),
        valued("settings", "The profiles file (default: settings.ini here).", "FILE"),
        valued("record",
               "Append one CSV line per port to FILE, or a row to a database: postgresql://user@host:port/db "
               "or sqlite:PATH (never the key).",
               "FILE|URL"),
        valued("spool", "Where a database's rows wait when it cannot take them (default wificonfig-spool.jsonl here).",
               "FILE"),
        valued("timeout", "No answer for this long ends the run (default 10).", "SECONDS", "10"),
        valued("poll", "Receive poll period (default 500).", "MS", "500"),
        valued("settle", "Pause after \"+++\" before the first command (default 1500).", "MS", "1500"),
        valued("restart-wait", "Pause after AT+Z while the module restarts (default 4000).", "MS", "4000"),
        valued("station", "The station named in the record (default: the host name).", "NAME"),
        valued("operator", "The operator named in the record.", "NAME"),
        valued("set", "Use VALUE for a key of settings.ini in this run (repeatable).", "KEY=VALUE"),
        flag("check-only", "Only read the settings back and compare them with the profile."),
        flag("read", "Print the settings the module holds for its role; set nothing, take no profile."),
        valued("profile-out", "With --read: print them as the settings.ini group NAME (one of the profiles).",
               "NAME"),
        flag("json", "One JSON object per port on standard output at the end; nothing else there."),
        flag("show-keys", "Print Wi-Fi keys as they are."),
        flag("list-profiles", "List the profiles and their roles."),
    };
}

// --port, --watch and --set are left out on purpose because they may repeat; any option listed
// here that is given twice is refused before anything else is checked.
const QStringList singleValued{"ports-from", "units", "profile", "device", "baud", "settings", "record",
                               "timeout", "poll", "settle", "restart-wait", "station", "operator",
                               "spool", "profile-out"};

// Qt's own options of a window program, which leave the choice to the window;
// those of the first list take a value.
const QSet<QString> qtValuedOptions{"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                                    "geometry", "qwindowtitle", "title", "qwindowicon", "icon", "display",
                                    "style", "stylesheet", "session", "name", "visual", "qmljsdebugger",
                                    "font", "fn", "background", "bg", "foreground", "fg", "button", "btn",
                                    "im", "inputstyle", "ncols", "cmap"};
// Compared after withoutDashes, so "-sync", "--sync" and "--sync=x" all count as this Qt flag.
const QSet<QString> qtFlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The name of an option argument, without its dashes or any "=value": "--set=WifiName=x" gives
// "set", "-style" gives "style".
QString withoutDashes(const QString &argument)
{
    int start = 0;
    // At most two dashes are stripped, so "---x" gives "-x" and matches no known name.
    while (start < argument.size() && start < 2 && argument.at(start) == QLatin1Char('-'))
        ++start;
    // section() keeps only the text before the first "=", so a value that itself holds "=" does
    // not leak into the name.
    return argument.mid(start).section(QLatin1Char('='), 0, 0);
}

// The option before the first argument that is no option nor an option's
// value, in any spelling; empty when there is none.
QString optionBeforePositional(const QStringList &arguments)
{
    // Built from productionOptions() so that every spelling an option has counts, not just its
    // first name.
    QSet<QString> valuedNames;
    for (const QCommandLineOption &option : productionOptions()) {
        if (!option.valueName().isEmpty())
            valuedNames.unite(QSet<QString>(option.names().cbegin(), option.names().cend()));
    }
    QString previous;
    // Trace of ["prog", "--set", "WifiPassword=My", "Key"]: "--set" sets previous to "set" and
    // skips "WifiPassword=My" as its value; "Key" has no dash, so "set" is returned.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // "--", a word without a dash, or a lone "-" is where QCommandLineParser's positional
        // arguments begin.
        if (argument == QLatin1String("--") || !argument.startsWith(QLatin1Char('-')) || argument.size() == 1)
            return previous;
        previous = withoutDashes(argument);
        // "--set=K=V" carries its value inline, so the next word is not skipped for it.
        if (valuedNames.contains(previous) && !argument.contains(QLatin1Char('=')))
            ++i; // its value
    }
    return previous;
}

// A word left over after --set is most likely the rest of a value with a blank
// in it (`--set WifiPassword=My Key`) or the value of `--set WifiPassword
// MyKey`: a key, which the message must not repeat.
QString unexpectedArgument(const QStringList &arguments, const QString &first)
{
    // Only the option's name is used to choose the message; the stray word is echoed only when it
    // does not follow --set.
    if (optionBeforePositional(arguments) == QLatin1String("set"))
        return QStringLiteral("Unexpected argument after --set (not shown: it may be a key). --set takes one "
                              "KEY=VALUE; quote a value that holds blanks.");
    return QStringLiteral("Unexpected argument: %1").arg(first);
}

// Used for --help, whose text goes to standard output and ends the process with status 0
// (ExitPassed).
void printAndExit(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // std::exit returns nothing to the caller, so parseProductionOptions never reaches readParsed
    // after help.
    std::exit(ExitPassed);
}

// A line of a ports file without its comment and blanks: "#" starts a
// comment at the line's start or after a blank ("/dev/ttyUSB0  # bench 3").
QString portOfLine(const QString &line)
{
    // "#" counts as a comment only at the line's start or after whitespace, so "/dev/tty#1" keeps
    // its "#" while "/dev/ttyUSB0  # bench 3" becomes "/dev/ttyUSB0".
    static const QRegularExpression comment(QStringLiteral("(^|\\s)#.*$"));
    return QString(line).remove(comment).trimmed();
}

// Each port once, by the name it is given; the device behind two names is
// compared when the ports are opened.
bool addPort(const QString &port, QList<UnitLine> *units, QSet<QString> *seen, QString *error)
{
    // Names are compared as exact strings; "/dev/ttyUSB0" and a by-path link to it both pass here.
    if (seen->contains(port)) {
        *error = QStringLiteral("Port %1 given twice.").arg(port);
        return false;
    }
    seen->insert(port);
    units->append(UnitLine{port, QString(), {}});
    return true;
}

// Fills units from --port, then --ports-from, or from --units alone, and records the --watch
// patterns; a single `seen` set spans both port sources.
bool readPorts(const QCommandLineParser &parser, ProductionOptions *options, QString *error)
{
    const QStringList ports = parser.values(QStringLiteral("port"));
    const bool fromFile = parser.isSet(QStringLiteral("ports-from"));
    options->watchPatterns = parser.values(QStringLiteral("watch"));
    options->watchNewOnly = parser.isSet(QStringLiteral("watch-new-only"));
    // Without --watch, only --watch-new-only is an error; with it, any --port, any --ports-from or
    // an empty pattern (from --watch "") is.
    if (options->watchPatterns.isEmpty() ? options->watchNewOnly
                                         : !ports.isEmpty() || fromFile || options->watchPatterns.contains(QString())) {
        *error = QStringLiteral("--watch takes a pattern, and neither --port nor --ports-from; --watch-new-only "
                                "needs --watch.");
        return false;
    }
    // --units may be combined with --watch, where its rows name slots, but never with the other
    // two port sources.
    if (parser.isSet(QStringLiteral("units"))) {
        if (!ports.isEmpty() || fromFile) {
            *error = QStringLiteral("--units names the ports: it takes neither --port nor --ports-from.");
            return false;
        }
        options->unitsFile = parser.value(QStringLiteral("units"));
        return readUnitsFile(options->unitsFile, &options->units, error);
    }
    // An empty --port would otherwise pass addPort once and reach the port-opening code with no
    // name.
    if (ports.contains(QString())) {
        *error = QStringLiteral("--port needs a port name, not an empty one.");
        return false;
    }
    // Because --port values go in first, a name both given on the command line and listed in the
    // file is refused as given twice.
    QSet<QString> seen;
    for (const QString &port : ports) {
        if (!addPort(port, &options->units, &seen, error))
            return false;
    }
    if (!fromFile)
        return true;
    const QString fileName = parser.value(QStringLiteral("ports-from"));
    // The count before the file is read, so a file of only comments and blanks can be caught even
    // when --port already added ports.
    const int before = options->units.size();
    const bool read = readBoundedLines(
        fileName, QStringLiteral("ports file"),
        [&](const QString &line, int, QString *lineError) {
            const QString port = portOfLine(line);
            // Blank and comment-only lines are accepted without adding anything; a duplicate ends
            // the read with addPort's message in lineError.
            return port.isEmpty() || addPort(port, &options->units, &seen, lineError);
        },
        error);
    // Such a file is refused even if --port supplied ports of its own.
    if (read && options->units.size() == before) {
        *error = QStringLiteral("No port in %1").arg(fileName == QLatin1String("-") ? QStringLiteral("standard input")
                                                                                    : fileName);
        return false;
    }
    return read;
}

// Splits each --set at its first "=", so "NetIP=a=b" gives key NetIP and value "a=b", and
// "WifiName=" gives an empty value; the pairs stay in the order given.
bool readOverrides(const QStringList &settings, SettingValues *overrides, QString *error)
{
    QSet<QString> seen;
    for (const QString &setting : settings) {
        const int equals = setting.indexOf(QLatin1Char('='));
        const QString key = setting.left(equals);
        // -1 means no "=" and 0 means an empty key; in both cases the argument is not echoed back.
        if (equals <= 0) { // what was given may be the value alone: a key
            *error = QStringLiteral("--set needs KEY=VALUE, such as WifiName=Plant-0017 (what it was given is not "
                                    "shown: it may be a key).");
            return false;
        }
        // Keys are compared exactly, so "wifiname" and "WifiName" are two separate keys here.
        if (seen.contains(key)) {
            *error = QStringLiteral("--set %1 given twice.").arg(key);
            return false;
        }
        seen.insert(key);
        *overrides << qMakePair(key, setting.mid(equals + 1));
    }
    return true;
}

// Checks each numeric option against its range; on the first failure it names that option and the
// later checks are not run.
bool readNumbers(const QCommandLineParser &parser, ProductionOptions *options, QString *error)
{
    // The field is written even when parsing fails, since toInt gives 0 for text that is not a
    // number; only the returned bool says whether it may be used.
    const auto inRange = [&](const char *name, int min, int max, int *number) {
        bool ok = false;
        *number = parser.value(QLatin1String(name)).toInt(&ok);
        if (ok && *number >= min && *number <= max)
            return true;
        *error = QStringLiteral("--%1 needs a number from %2 to %3.").arg(QLatin1String(name)).arg(min).arg(max);
        return false;
    };
    // "auto" becomes 0, the value the header documents for a rate found on each port.
    if (parser.value(QStringLiteral("baud")) == QLatin1String("auto")) {
        options->baud = 0;
    } else if (!inRange("baud", 1, 4000000, &options->baud)) {
        *error = QStringLiteral("--baud needs a number from 1 to 4000000, or auto.");
        return false;
    }
    // Ranges: --timeout 1 to 86400 (24 × 3600) seconds, --poll 1 to 60000 ms, --settle 0 to 60000
    // ms, --restart-wait 0 to 600000 ms; the pauses may be zero, while the timeout and poll may
    // not.
    return inRange("timeout", 1, 24 * 3600, &options->timeoutSeconds) && inRange("poll", 1, 60000, &options->pollMs)
           && inRange("settle", 0, 60000, &options->settleMs)
           && inRange("restart-wait", 0, 600000, &options->restartWaitMs);
}

// --read sets nothing: what only a configuration or its record uses is
// refused rather than ignored. --profile-out prints one port's group.
bool readReadOptions(const QCommandLineParser &parser, ProductionOptions *options, QString *error)
{
    // The value is taken even without the flag; it is an empty string then, and the check below
    // refuses it.
    options->read = parser.isSet(QStringLiteral("read"));
    const bool profileOut = parser.isSet(QStringLiteral("profile-out"));
    options->profileOut = parser.value(QStringLiteral("profile-out"));
    if (!options->read) {
        if (profileOut)
            *error = QStringLiteral("--profile-out goes with --read.");
        return !profileOut;
    }
    // --watch is among these, so with --read the units come only from --port or --ports-from.
    for (const char *name : {"profile", "set", "units", "check-only", "record", "watch"}) {
        if (parser.isSet(QLatin1String(name))) {
            *error = QStringLiteral("--read sets and records nothing: it takes no --%1.").arg(QLatin1String(name));
            return false;
        }
    }
    // Only one of these three messages is written; the order decides which one the user sees when
    // several apply.
    if (profileOut && !isProfileName(options->profileOut))
        *error = QStringLiteral("--profile-out needs a profile name: %1").arg(profileNames().join(QStringLiteral(", ")));
    else if (profileOut && parser.isSet(QStringLiteral("json")))
        *error = QStringLiteral("--profile-out and --json are two ways to print: give one.");
    else if (profileOut && options->units.size() != 1)
        *error = QStringLiteral("--profile-out prints one group: read one port.");
    // The result depends on *error being empty on entry; earlier steps write it only when they
    // fail, and a failure stops the chain.
    return error->isEmpty();
}

// Checks the names that need the profile and device tables; --read skips the profile, because it
// takes none.
bool checkNames(const ProductionOptions &options, QString *error)
{
    if (!options.read && !isProfileName(options.profile)) {
        *error = QStringLiteral("No such profile: %1 (the profiles are %2)")
                     .arg(options.profile, profileNames().join(QStringLiteral(", ")));
        return false;
    }
    if (deviceTypeIndex(options.device) < 0) {
        *error = QStringLiteral("No such device type: %1 (0, 1, 2 or %2)")
                     .arg(options.device, deviceTypeNames().join(QStringLiteral(", ")));
        return false;
    }
    // Only a --settings that was actually given is checked here; the default settings.ini is left
    // to whatever reads it later.
    if (options.settingsFileGiven && QFileInfo(options.settingsFile).isDir()) {
        *error = QStringLiteral("The settings file %1 is a folder, not a file").arg(options.settingsFile);
        return false;
    }
    if (options.settingsFileGiven && !QFileInfo(options.settingsFile).isFile()) {
        *error = QStringLiteral("No such settings file: %1").arg(options.settingsFile);
        return false;
    }
    return true;
}

// Order matters: --list-profiles returns before the port and profile checks, so it needs neither,
// and the numbers are read only after the ports and the --read rules have passed.
bool readParsed(const QStringList &arguments, const QCommandLineParser &parser, ProductionOptions *options,
                QString *error)
{
    // QCommandLineParser accepts repeats and value() returns the last one, so repeats are counted
    // here instead of letting one win silently.
    for (const QString &name : singleValued) {
        if (parser.values(name).size() > 1) {
            *error = QStringLiteral("--%1 given more than once.").arg(name);
            return false;
        }
    }
    // Any positional argument is refused; unexpectedArgument decides whether the word may be
    // shown.
    if (!parser.positionalArguments().isEmpty()) {
        *error = unexpectedArgument(arguments, parser.positionalArguments().first());
        return false;
    }
    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    const auto isSet = [&parser](const char *name) { return parser.isSet(QLatin1String(name)); };
    options->listProfiles = isSet("list-profiles");
    // The remaining fields keep their struct defaults, since listing the profiles uses none of
    // them.
    if (options->listProfiles)
        return true;
    if (!readPorts(parser, options, error)
        || !readOverrides(parser.values(QStringLiteral("set")), &options->overrides, error)
        || !readReadOptions(parser, options, error))
        return false;
    // With --read, the profile is never required, and an empty unit list is the only reason for
    // this error.
    if ((options->units.isEmpty() && options->watchPatterns.isEmpty())
        || (!options->read && value("profile").isEmpty())) {
        *error = options->read ? QStringLiteral("--read needs a port (--port or --ports-from).")
                               : QStringLiteral("A port (--port, --ports-from, --units or --watch) and --profile are "
                                                "both needed.");
        return false;
    }
    options->profile = value("profile");
    options->device = value("device");
    options->settingsFileGiven = isSet("settings");
    if (options->settingsFileGiven)
        options->settingsFile = value("settings");
    options->recordFile = value("record");
    if (isSet("spool"))
        options->spoolFile = value("spool");
    // Only an explicit --spool= with no file name can reach this, because the struct's default is
    // non-empty.
    if (options->spoolFile.isEmpty()) {
        *error = QStringLiteral("--spool needs a file name.");
        return false;
    }
    options->checkOnly = isSet("check-only");
    options->json = isSet("json");
    options->showKeys = isSet("show-keys");
    // isSet is used rather than value(), so --station= with nothing after it records an empty
    // station instead of the host name.
    options->station = isSet("station") ? value("station") : QSysInfo::machineHostName();
    options->operatorName = value("operator");
    // The names are checked after the numbers, so a command with a bad number and a bad profile
    // reports the number.
    return readNumbers(parser, options, error) && checkNames(*options, error);
}

} // namespace

// Words without a dash are skipped, so a bare argument alone keeps the window; "-" or "--" alone
// give an empty name and choose the command line.
bool wantsCommandLine(const QStringList &arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('-')))
            continue;
        const QString name = withoutDashes(argument);
        // Example: ["app", "-style", "fusion"] skips "fusion" as style's value and returns false,
        // while ["app", "--port", "x"] returns true at "--port".
        if (qtFlagOptions.contains(name))
            continue;
        if (!qtValuedOptions.contains(name))
            return true;
        // An inline "-style=fusion" has no separate value word to skip.
        if (!argument.contains(QLatin1Char('=')))
            ++i; // its value
    }
    return false;
}

// Builds a fresh parser for each call, with help, version and this program's options, then hands
// the parsed result to readParsed.
bool parseProductionOptions(const QStringList &arguments, ProductionOptions *options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(helpText);
    // With this mode "-port" means --port rather than a cluster of single-letter options, which is
    // also how withoutDashes reads it.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(productionOptions());

    // An unknown option or a missing value stops here with Qt's own error text.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help is answered before any other check, so "--help --port" prints help even though other
    // options are present.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        printAndExit(parser.helpText());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    return readParsed(arguments, parser, options, error);
}

// One line for each profile, tab-separated: the name, AP or STA from its role, and whether its
// values are the factory ones or come from settings.ini.
QString profileListing()
{
    QStringList lines;
    for (const QString &name : profileNames()) {
        lines << QStringLiteral("%1\t%2\t%3")
                     .arg(name, isAccessPointProfile(name) ? QStringLiteral("AP") : QStringLiteral("STA"),
                          isFactoryProfile(name) ? QStringLiteral("factory values")
                                                 : QStringLiteral("from settings.ini"));
    }
    return lines.join(QLatin1Char('\n'));
}
