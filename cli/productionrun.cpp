#include "productionrun.h"

#include "profiles.h"
#include "runrecord.h"
#include "serialline.h"
#include "settingsfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

void printLine(FILE *stream, const QString &line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

const QString helpText = QStringLiteral(
    "Configures one serial-to-Wi-Fi module without a window: command mode, the\n"
    "configuration run, the restart and the read-back check, as \"一键配置\" on the\n"
    "automatic tab does after a profile button. Each transcript line goes to\n"
    "standard output as it happens; the outcome and its detail to standard error.\n"
    "Without these options the program starts its window.\n"
    "\n"
    "Exit status:\n"
    "  0   the check passed\n"
    "  1   a command was rejected three times (设置失败)\n"
    "  2   the check failed (配置确认失败)\n"
    "  3   the module gave no answer within the time limit\n"
    "  4   the port did not open, or was lost\n"
    "  5   a value was refused before anything was sent (参数错误)\n"
    "  64  a bad command line");

// The command line's own options; any of them asks for a production run.
QList<QCommandLineOption> productionOptions()
{
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The serial port (such as /dev/ttyUSB0)."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption profile(QStringLiteral("profile"),
                                     QStringLiteral("defaultAP, defaultSTA, customAP or customSTA."),
                                     QStringLiteral("NAME"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Device type: 0, 1, 2, or its text (default 0, 环境参数测试仪)."),
                                    QStringLiteral("TYPE"), QStringLiteral("0"));
    const QCommandLineOption baud(QStringLiteral("baud"), QStringLiteral("The line's baud rate (default 9600)."),
                                  QStringLiteral("RATE"), QStringLiteral("9600"));
    const QCommandLineOption settings(QStringLiteral("settings"),
                                      QStringLiteral("The profiles file (default: settings.ini here)."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Append one CSV line per run to FILE (never the key)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("No answer for this long ends the run (default 10)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption poll(QStringLiteral("poll"), QStringLiteral("Receive poll period (default 500)."),
                                  QStringLiteral("MS"), QStringLiteral("500"));
    return {port, profile, device, baud, settings, record, timeout, poll};
}

// The exit status, and the record file's word, for each way a conversation
// ends.
std::pair<ExitStatus, QString> exitFor(Conversation::Outcome outcome)
{
    switch (outcome) {
    case Conversation::Outcome::Passed:
        return {ExitPassed, QStringLiteral("passed")};
    case Conversation::Outcome::Rejected:
        return {ExitRejected, QStringLiteral("rejected")};
    case Conversation::Outcome::CheckFailed:
        return {ExitCheckFailed, QStringLiteral("check-failed")};
    case Conversation::Outcome::NoAnswer:
        return {ExitNoAnswer, QStringLiteral("no-answer")};
    case Conversation::Outcome::BadValue:
        return {ExitBadValue, QStringLiteral("bad-value")};
    case Conversation::Outcome::PortLost:
        return {ExitPortNotOpen, QStringLiteral("port-lost")};
    case Conversation::Outcome::PortNotOpen:
    case Conversation::Outcome::Aborted:
        break;
    }
    return {ExitPortNotOpen, QStringLiteral("port-not-open")};
}

const QStringList deviceTypes{QStringLiteral("环境参数测试仪"), QStringLiteral("HKT-330"), QStringLiteral("USR-W610")};

// The index or the text of a device type; -1 when there is no such type.
int deviceTypeIndex(const QString &indexOrText)
{
    bool isNumber = false;
    const int number = indexOrText.toInt(&isNumber);
    const int index = isNumber ? number : deviceTypes.indexOf(indexOrText);
    return index >= 0 && index < deviceTypes.size() ? index : -1;
}

} // namespace

bool wantsCommandLine(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("-h") || name == QLatin1String("--help") || name == QLatin1String("-v")
            || name == QLatin1String("--version"))
            return true;
        for (const QCommandLineOption &option : productionOptions()) {
            if (name == QLatin1String("--") + option.names().first())
                return true;
        }
    }
    return false;
}

bool parseProductionOptions(const QStringList &arguments, ProductionOptions *options, QString *error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(helpText);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(productionOptions());

    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        printLine(stdout, parser.helpText());
        std::exit(ExitPassed);
    }
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return false;
    }
    const auto value = [&parser](const char *name) { return parser.value(QLatin1String(name)); };
    if (value("port").isEmpty() || value("profile").isEmpty()) {
        *error = QStringLiteral("--port and --profile are both needed.");
        return false;
    }
    options->port = value("port");
    options->profile = value("profile");
    options->device = value("device");
    options->settingsFileGiven = parser.isSet(QStringLiteral("settings"));
    if (options->settingsFileGiven)
        options->settingsFile = value("settings");
    options->recordFile = value("record");

    const auto positive = [&](const char *name, int max, int *number) {
        bool ok = false;
        *number = value(name).toInt(&ok);
        if (ok && *number > 0 && *number <= max)
            return true;
        *error = QStringLiteral("--%1 needs a number from 1 to %2.").arg(QLatin1String(name)).arg(max);
        return false;
    };
    if (!positive("baud", 4000000, &options->baud) || !positive("timeout", 24 * 3600, &options->timeoutSeconds)
        || !positive("poll", 60000, &options->pollMs))
        return false;
    if (options->settingsFileGiven && !QFileInfo(options->settingsFile).isFile()) {
        *error = QStringLiteral("No such settings file: %1").arg(options->settingsFile);
        return false;
    }
    return true;
}

ProductionRun::ProductionRun(const ProductionOptions &options)
    : options(options)
{
}

ProductionRun::~ProductionRun() = default;

void ProductionRun::start()
{
    QTimer::singleShot(0, this, &ProductionRun::run);
}

void ProductionRun::run()
{
    clock.start();
    started = QDateTime::currentDateTime();
    if (!isProfileName(options.profile)) {
        finish(ExitUsage, QStringLiteral("usage"), QStringLiteral("No such profile: %1").arg(options.profile));
        return;
    }
    values.devType = deviceTypeIndex(options.device);
    if (values.devType < 0) {
        finish(ExitUsage, QStringLiteral("usage"), QStringLiteral("No such device type: %1").arg(options.device));
        return;
    }
    // The form as the window starts it: TCP, a station on DHCP.
    values.protocol = QStringLiteral("TCP");
    values.staType = QStringLiteral("DHCP");
    applyProfile(*openSettingsFile(options.settingsFile), options.profile, &values);

    Conversation::Pauses pauses;
    pauses.giveUpMs = options.timeoutSeconds * 1000;
    conversation.setPauses(pauses);
    conversation.setFormReader([this] { return values; });
    conversation.setWriter([this](const QByteArray &bytes) { return writeToLine(port, bytes); });
    // A batch's own line ends would only add blank lines.
    connect(&conversation, &Conversation::transcriptLine, this, [](QString line) {
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        printLine(stdout, line.remove(QLatin1Char('\r')));
    });
    connect(&conversation, &Conversation::baudRateChosen, this, [this](const QString &rate) { values.baudRate = rate; });
    connect(&conversation, &Conversation::finished, this, &ProductionRun::onConversationFinished);

    if (!openSerialLine(port, options.port, options.baud)) {
        const QString reason = portFailureMessage(port, options.port);
        finish(ExitPortNotOpen, QStringLiteral("port-not-open"), reason);
        return;
    }
    connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (lineLost(error) && port.isOpen()) {
            port.close();
            conversation.portLost();
        }
    });
    connect(&pollTimer, &QTimer::timeout, this, &ProductionRun::poll);
    pollTimer.start(options.pollMs);
    conversation.configureAutomatically();
}

void ProductionRun::poll()
{
    if (port.isOpen())
        conversation.receive(port.readAll());
}

void ProductionRun::onConversationFinished(Conversation::Outcome outcome, const QString &message,
                                           const QString &detail)
{
    const auto [status, word] = exitFor(outcome);
    finish(status, word, detail.isEmpty() ? message : message + QStringLiteral("：") + detail);
}

// The first outcome counts; the record line is on disk before the exit.
void ProductionRun::finish(ExitStatus status, const QString &outcome, const QString &detail)
{
    if (finished)
        return;
    finished = true;
    pollTimer.stop();
    conversation.abort();
    port.close();
    printLine(stderr, detail);
    if (!options.recordFile.isEmpty() && status != ExitUsage) {
        RunRecord record;
        record.started = started.toOffsetFromUtc(started.offsetFromUtc());
        record.port = options.port;
        record.deviceType = deviceTypes.value(values.devType);
        record.profile = options.profile;
        record.role = values.accessPoint() ? QStringLiteral("AP") : QStringLiteral("STA");
        record.networkName = values.networkName();
        record.outcome = outcome;
        record.seconds = double(clock.elapsed()) / 1000.0;
        QString error;
        if (!appendRunRecord(options.recordFile, record, &error))
            printLine(stderr, QStringLiteral("Cannot write the record file %1: %2").arg(options.recordFile, error));
    }
    QCoreApplication::exit(status);
}
