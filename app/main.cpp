#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The window draws nothing with OpenGL. Without this, Qt's xcb platform
    // probes GLX at the first window, and Mesa's software driver brings in
    // LLVM: half of the program's memory and a slower start.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    return app.exec();
}
