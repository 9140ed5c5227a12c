#include "mainwindow.h"
#include "productionrun.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A program started with standard input, output or error closed
// (`wificonfig ... >&- 2>&-`) would hand those numbers to the first files it
// opens: the signal pipe, Qt's event descriptors, a serial port. Text meant
// for the terminal would then go there. Each closed one is opened on
// /dev/null first, in order, so that it takes its own number.
void openClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) { // not the lowest free number: should not happen
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// Each port takes descriptors (its own, Qt's lock file while it opens, the
// poll's): many ports side by side need more than the usual soft limit of
// 1024, and the hard limit is there to be used.
void raiseDescriptorLimit()
{
    rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// The terminal holds the command line's own lines only: Qt's warnings (a
// device it cannot seek, a port it could not lock) are told by the program
// in its words. The program's logging categories, when turned on, still
// print.
void terminalMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool ours = context.category && qstrncmp(context.category, "wificonfig", 10) == 0;
    if (!ours && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// A key given with --set would be readable by every user in the process
// list (ps, /proc/PID/cmdline) for the whole run: once the options are read,
// its characters in the program's own arguments become "*". (A units file
// keeps it off the command line altogether.)
void hideKeysInArguments(int argc, char *argv[])
{
    static const char keyMark[] = "WifiPassword=";
    for (int i = 1; i < argc; ++i) {
        char *key = std::strstr(argv[i], keyMark);
        if (!key)
            continue;
        for (char *c = key + sizeof keyMark - 1; *c; ++c)
            *c = '*';
    }
}

// The production command line: modules configured with no window and no
// display, whatever the session has.
int runCommandLine(int argc, char *argv[])
{
    openClosedStandardStreams();
    raiseDescriptorLimit();
    qInstallMessageHandler(terminalMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wificonfig"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WIFITOOL_VERSION));
    ProductionOptions options;
    QString error;
    if (!parseProductionOptions(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "wificonfig: %s\nTry 'wificonfig --help'.\n", error.toUtf8().constData());
        return ExitUsage;
    }
    hideKeysInArguments(argc, argv);
    if (options.listProfiles) {
        std::printf("%s\n", profileListing().toUtf8().constData());
        return ExitPassed;
    }
    ProductionRun run(options);
    if (!run.prepare(&error)) {
        std::fprintf(stderr, "wificonfig: %s\n", error.toUtf8().constData());
        return ExitUsage;
    }
    run.start();
    return app.exec();
}

// The window needs a display: without one (a shell over ssh, a service),
// Qt would abort with its plugin text. Say how to start either way instead.
bool windowCanShow(const QStringList &arguments)
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY")
        || qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        return true;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-platform") || argument.startsWith(QLatin1String("-platform="))
            || argument == QLatin1String("--platform") || argument.startsWith(QLatin1String("--platform=")))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (wantsCommandLine(arguments))
        return runCommandLine(argc, argv);
    if (!windowCanShow(arguments)) {
        std::fputs("wificonfig: no display for the window (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it in a desktop session (or under xvfb-run), or configure without a window:\n"
                   "  wificonfig --port PORT --profile PROFILE    (wificonfig --help lists every option)\n",
                   stderr);
        return ExitUsage;
    }

    // The window draws nothing with OpenGL. Without this, Qt's xcb platform
    // probes GLX at the first window, and Mesa's software driver brings in
    // LLVM: half of the program's memory and a slower start.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication app(argc, argv);
    // The window speaks Chinese: so do Qt's own menus, dialogs and buttons.
    MainWindow::installQtTranslations();
    MainWindow window;
    window.show();
    return app.exec();
}
