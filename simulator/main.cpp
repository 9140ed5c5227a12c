// wifimodulesim: a simulated serial-to-Wi-Fi module on a new pseudo-terminal.
// Point the configuration tool (or any serial terminal) at the path it prints.

#include "simulatedmodule.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTime>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of a socket pair: onSignal writes to [1] and the notifier watches [0]; both stay -1
// until quitOnSignals fills them.
int signalPipe[2] = {-1, -1};

// Runs inside the signal handler, so it only write()s one byte, write being async-signal-safe. The
// event loop sees that byte through the notifier and quits outside the handler.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// Ctrl-C and SIGTERM end the event loop, so the module shuts down cleanly.
void quitOnSignals(QCoreApplication &app)
{
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    // The notifier is parented to app, so it lives as long as the event loop that it stops.
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Zero-initialised, so sa_flags is 0 and no field holds garbage.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Prints one timestamped line per exchange. CR and LF become the escapes \r and \n, so an answer
// such as "+ok\r\n\r\n" stays on one log line. The flush makes each line visible at once even when
// stdout is a pipe.
void log(const char *direction, const QByteArray &bytes)
{
    QByteArray shown = bytes;
    shown.replace('\r', "\\r").replace('\n', "\\n");
    std::printf("[%s] %s %s\n", qPrintable(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"))), direction,
                shown.constData());
    std::fflush(stdout);
}

} // namespace

// Parses the options, configures the module, opens the pseudo-terminal, wires logging and signals,
// prints the path, then runs the event loop until a signal quits it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wifimodulesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A simulated serial-to-Wi-Fi module on a new pseudo-terminal. It prints the path to open,\n"
        "then logs every exchange (<- from the tool, -> to the tool) until Ctrl-C or SIGTERM."));
    parser.addHelpOption();
    const QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Also write the path to <file>."),
                                      QStringLiteral("file"));
    const QCommandLineOption restartTime(QStringLiteral("restart-time"),
                                         QStringLiteral("Milliseconds the module is deaf after AT+Z (default 3000)."),
                                         QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption reject(QStringLiteral("reject"),
                                    QStringLiteral("Answer the next <times> commands NAME with +ERR (repeatable)."),
                                    QStringLiteral("NAME:times"));
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Never answer commands NAME (repeatable)."), QStringLiteral("NAME"));
    const QCommandLineOption answer(QStringLiteral("answer"),
                                    QStringLiteral("Answer the query AT+NAME with these values (repeatable)."),
                                    QStringLiteral("NAME=values"));
    const QCommandLineOption echo(QStringLiteral("echo"), QStringLiteral("Repeat each command before its answer."));
    const QCommandLineOption split(QStringLiteral("split"),
                                   QStringLiteral("Send each answer in two pieces, 700 ms apart."));
    const QCommandLineOption splitAt(QStringLiteral("split-at"),
                                     QStringLiteral("Split each answer after its first <n> bytes."), QStringLiteral("n"));
    const QCommandLineOption splitPause(QStringLiteral("split-pause"),
                                       QStringLiteral("Pause between the two pieces of an answer (default 700)."),
                                       QStringLiteral("ms"), QStringLiteral("700"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("The module's own rate: its bytes are paced at 10 bits each, and a tool whose line is at\n"
                       "another rate hears noise from it, and it noise from the tool. After AT+Z it runs at\n"
                       "the rate AT+UART gave it. Without it the module answers at once at any rate."),
        QStringLiteral("rate"), QStringLiteral("0"));
    const QCommandLineOption anyRate(QStringLiteral("any-rate"),
                                     QStringLiteral("With --baud: pace the bytes, but understand the tool at any rate."));
    const QCommandLineOption promptTimeout(
        QStringLiteral("prompt-timeout"),
        QStringLiteral("Milliseconds the prompt \"a\" waits for the tool's \"a\" before the module goes back to\n"
                       "data mode (default 3000; 0 waits for ever)."),
        QStringLiteral("ms"), QStringLiteral("3000"));
    const QCommandLineOption chunk(QStringLiteral("chunk"),
                                   QStringLiteral("Deliver in packets every <ms>, as a USB adapter does."),
                                   QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption answerDelay(QStringLiteral("answer-delay"),
                                         QStringLiteral("Wait <ms> before each answer, as a slow module does."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption promptDelay(QStringLiteral("prompt-delay"),
                                         QStringLiteral("Prompt \"a\" only <ms> after \"+++\", as a slow module does."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    // Only options added here are recognised; process() exits on --help or an unknown option.
    parser.addOptions({portFile, restartTime, reject, silent, answer, echo, split, splitAt, splitPause, baud, anyRate,
                       chunk, answerDelay, promptTimeout, promptDelay});
    parser.process(app);

    SimulatedModule module;
    module.setRestartTime(parser.value(restartTime).toInt());
    module.setPromptTimeout(parser.value(promptTimeout).toInt());
    // With --any-rate the module keeps rate 0 and hears the tool at any rate, while setLineTiming
    // below still paces its bytes at --baud.
    if (!parser.isSet(anyRate))
        module.setRate(parser.value(baud).toInt());
    // Each "NAME:times" is split at the first colon: "WSKEY:2" rejects the next two WSKEY
    // commands; a missing or non-numeric count becomes 0.
    for (const QString &rule : parser.values(reject))
        module.rejectCommand(rule.section(QLatin1Char(':'), 0, 0), rule.section(QLatin1Char(':'), 1).toInt());
    for (const QString &name : parser.values(silent))
        module.silenceCommand(name);
    // Split at the first '=' only, so "NETP=TCP,a=b" overrides NETP with "TCP,a=b".
    for (const QString &rule : parser.values(answer))
        module.overrideQuery(rule.section(QLatin1Char('='), 0, 0), rule.section(QLatin1Char('='), 1));
    module.setEcho(parser.isSet(echo));
    module.setPromptDelay(parser.value(promptDelay).toInt());
    // --split-at alone is enough to split; without it atByte is -1 and each answer is cut in half,
    // with --split-pause between the pieces.
    if (parser.isSet(split) || parser.isSet(splitAt))
        module.setSplitAnswers(parser.isSet(splitAt) ? parser.value(splitAt).toInt() : -1,
                               parser.value(splitPause).toInt());
    // Brace order follows LineTiming's fields: baud, chunkMs, answerDelayMs.
    module.setLineTiming({parser.value(baud).toInt(), parser.value(chunk).toInt(), parser.value(answerDelay).toInt()});

    // The slave path exists only after a successful open, so nothing is printed or written to the
    // port file before this.
    if (!module.start()) {
        std::fprintf(stderr, "wifimodulesim: cannot create a pseudo-terminal\n");
        return 1;
    }
    QObject::connect(&module, &SimulatedModule::bytesReceived, [](const QByteArray &bytes) { log("<-", bytes); });
    QObject::connect(&module, &SimulatedModule::bytesSent, [](const QByteArray &bytes) { log("->", bytes); });
    // By the time restarted is emitted, rate() already holds any rate taken up from AT+UART, so
    // the log shows the new rate.
    QObject::connect(&module, &SimulatedModule::restarted, [&module] {
        log("--", "restarted, back in data mode"
                      + (module.rate() > 0 ? " at " + QByteArray::number(module.rate()) : QByteArray()));
    });
    QObject::connect(&module, &SimulatedModule::promptExpired,
                     [] { log("--", "no \"a\" after the prompt, back in data mode"); });
    // matches is true when the line is back at the module's rate; lineRate 0 means the rate cannot
    // be read.
    QObject::connect(&module, &SimulatedModule::lineRateChanged, [&module](int lineRate, bool matches) {
        const QByteArray told = matches ? QByteArray("the line is at the module's rate")
                                        : "the line is at " + (lineRate > 0 ? QByteArray::number(lineRate) : "an unknown rate")
                                              + ", the module at " + QByteArray::number(module.rate())
                                              + ": noise both ways";
        log("--", told);
    });
    quitOnSignals(app);

    // Flushed so a parent reading stdout through a pipe gets the path before any exchange.
    std::printf("Simulated module on %s\n", qPrintable(module.portName()));
    std::fflush(stdout);
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        // If the file cannot be opened, nothing is written and the simulator still runs with the
        // path on stdout.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(module.portName().toLocal8Bit() + '\n');
    }
    // Returns when a signal's byte reaches the notifier and quit() ends the loop.
    return app.exec();
}
