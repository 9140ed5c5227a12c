#include "mainwindow.h"
#include "productionrun.h"

#include <QApplication>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// The production command line: modules configured with no window and no
// display, whatever the session has.
int runCommandLine(int argc, char *argv[])
{
    openClosedStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wificonfig"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WIFITOOL_VERSION));
    ProductionOptions options;
    QString error;
    if (!parseProductionOptions(QCoreApplication::arguments(), &options, &error)) {
        std::fprintf(stderr, "wificonfig: %s\nTry 'wificonfig --help'.\n", error.toUtf8().constData());
        return ExitUsage;
    }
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

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (wantsCommandLine(arguments))
        return runCommandLine(argc, argv);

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
