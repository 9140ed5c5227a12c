#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>

#include "pseudoterminal.h"
#include "simulatedmodule.h"

#include <memory>
#include <vector>

class MainWindow;
class MainWindowProbe;

// `count` simulated modules, started; none when one does not start.
std::vector<std::unique_ptr<SimulatedModule>> startModules(int count);

// A fresh working directory for one test, where the window looks for
// settings.ini, and a fresh user configuration folder (XDG_CONFIG_HOME), where
// it keeps what it remembers; the previous ones come back on destruction.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return dir.path(); }
    QString configHome() const;
    QString settingsPath() const;
    void writeSettings(const QByteArray &content) const;
    void copySettings(const QString &fixture) const;

private:
    QTemporaryDir dir;
    QTemporaryDir config; // apart: tests see what the window writes in the working directory
    QString previous;
    QByteArray previousConfigHome;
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
    QStringList details; // the informative text under the main text

private:
    void closeModal();
    QTimer poll;
};

// Finds each modal box as it opens, keeps what it says and presses the
// button with the text `press` (any button when empty, as Esc would not).
class BoxPresser : public QObject
{
public:
    explicit BoxPresser(const QString &press = QString()) : press(press)
    {
        connect(&poll, &QTimer::timeout, this, &BoxPresser::check);
        poll.start(20);
    }
    QStringList texts;
    QStringList titles;
    QList<QStringList> buttons;

private:
    void check()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        texts << box->text();
        titles << box->windowTitle();
        QStringList shown;
        QAbstractButton *chosen = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            shown << button->text();
            if (button->text() == press || (!chosen && press.isEmpty()))
                chosen = button;
        }
        buttons << shown;
        if (chosen)
            chosen->click();
        else
            box->reject();
    }
    QString press;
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

// A window on a bare pseudo-terminal: the test plays the module and sees
// every byte the tool writes.
class LineFixture
{
public:
    LineFixture();
    ~LineFixture();
    // Builds the window, which reads settings.ini (`settings`, when not null)
    // as it is built, and opens its port on the line unless told not to.
    void startWindow(const QByteArray &settings = QByteArray(), bool openLine = true);
    // What the tool wrote since the last call, after waiting waitMs.
    QByteArray wire(int waitMs = 100);

    WorkDir dir;
    PseudoTerminal line;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;

private:
    QByteArray fromTool;
};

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
