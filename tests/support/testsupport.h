#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include "simulatedmodule.h"

#include <memory>

class MainWindow;

// A fresh working directory for one test, where the window looks for
// settings.ini; the previous directory comes back on destruction.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return dir.path(); }
    QString settingsPath() const;
    void writeSettings(const QByteArray &content) const;
    void copySettings(const QString &fixture) const;

private:
    QTemporaryDir dir;
    QString previous;
};

// Closes every modal message box as soon as it opens and keeps its text, the
// way Qt's own message box tests do.
class ModalCatcher : public QObject
{
    Q_OBJECT
public:
    explicit ModalCatcher(QObject *parent = nullptr);
    QStringList texts;
    QStringList titles;

private:
    void closeModal();
    QTimer poll;
};

// The transcript, one entry per line.
QStringList transcriptLines(MainWindow &window);
// The transcript entries without their "[hh:mm:ss]" stamps.
QStringList transcriptEntries(MainWindow &window);
// The commands of the SEND entries, in order.
QStringList sentCommands(MainWindow &window);
// The whole transcript without stamps, CR shown as "\r".
QString transcriptText(MainWindow &window);
// Offers `portPath` in the port box, selects it and presses "打开串口".
void openPort(MainWindow &window, const QString &portPath);
// Presses the button with this object name.
void click(MainWindow &window, const char *buttonName);

// A window with its port open on a simulated module, in a fresh working
// directory that holds `settings` (no settings.ini when it is null).
class ModuleFixture
{
public:
    explicit ModuleFixture(const QByteArray &settings = QByteArray());
    ~ModuleFixture();
    WorkDir dir;
    SimulatedModule module;
    std::unique_ptr<MainWindow> window;
};

#endif // TESTSUPPORT_H
