/*
 * Helpers that set up and read windows under test. WorkDir gives a fresh working folder and a
 * fresh configuration folder and puts the old ones back afterwards. The fixtures open the window's
 * port on a simulated module or on a bare pseudo-terminal, pollers close message boxes, and
 * readers pull entries and sent commands out of the transcript text edit. Each fixture declares
 * its WorkDir before its window, so the window is built inside the fresh folder and reads its
 * settings from there.
 */
#include "testsupport.h"

#include "mainwindowprobe.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

std::vector<std::unique_ptr<SimulatedModule>> startModules(int count)
{
    std::vector<std::unique_ptr<SimulatedModule>> modules;
    // Modules start one at a time; the first failure returns an empty vector, and the modules
    // already started are destroyed with the local one.
    for (int i = 0; i < count; ++i) {
        modules.push_back(std::make_unique<SimulatedModule>());
        if (!modules.back()->start())
            return {};
    }
    return modules;
}

WorkDir::WorkDir()
    : previous(QDir::currentPath())
    , previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
{
    // dir and config already exist here, so the process moves into one fresh folder and
    // XDG_CONFIG_HOME points at the other.
    QDir::setCurrent(dir.path());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(previous);
    // qgetenv gave a null array when the variable was unset, which tells unset apart from set but
    // empty, so each is restored as it was.
    if (previousConfigHome.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previousConfigHome);
}

QString WorkDir::configHome() const
{
    return config.path();
}

QString WorkDir::settingsPath() const
{
    return dir.filePath(QStringLiteral("settings.ini"));
}

void WorkDir::writeSettings(const QByteArray &content) const
{
    QFile file(settingsPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

void WorkDir::copySettings(const QString &fixture) const
{
    // QFile::copy does not overwrite an existing file, hence the removal first; the copy then gets
    // owner read and write only, whatever the fixture's permissions were.
    QFile::remove(settingsPath());
    QFile::copy(fixture, settingsPath());
    QFile(settingsPath()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

ModalCatcher::ModalCatcher(QObject *parent)
    : QObject(parent)
{
    connect(&poll, &QTimer::timeout, this, &ModalCatcher::closeModal);
    // Every 20 ms the active modal widget is checked; a modal that is not a QMessageBox is left
    // open.
    poll.start(20);
}

void ModalCatcher::closeModal()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    // The three lists grow together, one entry per box, so one index refers to the same box in
    // each.
    texts << box->text();
    titles << box->windowTitle();
    details << box->informativeText();
    box->accept();
}

QStringList transcriptLines(MainWindow &window)
{
    const QString text = window.findChild<QTextEdit *>(QStringLiteral("textEdit"))->toPlainText();
    // An empty transcript gives no lines, where split would give one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

QStringList transcriptEntries(MainWindow &window)
{
    // Only a stamp at the very start of an entry is removed: [12:03:45]SEND:AT becomes SEND:AT.
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\]"));
    QStringList entries = transcriptLines(window);
    for (QString &entry : entries)
        entry.remove(stamp);
    return entries;
}

QStringList sentCommands(MainWindow &window)
{
    QStringList commands;
    for (const QString &entry : transcriptEntries(window)) {
        // mid(5) drops the five characters of SEND: and keeps the rest of the entry as it stands.
        if (entry.startsWith(QLatin1String("SEND:")))
            commands << entry.mid(5);
    }
    return commands;
}

QString transcriptText(MainWindow &window)
{
    return transcriptEntries(window).join(QLatin1Char('\n')).replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

void openPort(MainWindow &window, const QString &portPath)
{
    auto *ports = window.findChild<QComboBox *>(QStringLiteral("comboBox_serialPort"));
    // Adding the path first lets a port that the port box does not list still be chosen.
    ports->addItem(portPath);
    ports->setCurrentIndex(ports->count() - 1);
    click(window, "pushButton_openSerialPort");
}

void click(MainWindow &window, const char *buttonName)
{
    window.findChild<QPushButton *>(QString::fromLatin1(buttonName))->click();
}

ModuleFixture::ModuleFixture(const QByteArray &settings)
{
    // A null array writes no settings.ini, while an empty non-null one writes an empty file.
    if (!settings.isNull())
        dir.writeSettings(settings);
    module.start();
    window = std::make_unique<MainWindow>();
    openPort(*window, module.portName());
}

ModuleFixture::~ModuleFixture()
{
    window.reset(); // before the working directory goes
}

LineFixture::LineFixture()
{
    line.open();
    // Bytes the tool writes are appended to fromTool as the event loop delivers them.
    QObject::connect(&line, &PseudoTerminal::received, &line, [this](const QByteArray &bytes) { fromTool += bytes; });
}

LineFixture::~LineFixture()
{
    // The probe holds a reference to the window, so it has to go first.
    probe.reset();
    window.reset(); // before the working directory goes
}

void LineFixture::startWindow(const QByteArray &settings, bool openLine)
{
    if (!settings.isNull())
        dir.writeSettings(settings);
    window = std::make_unique<MainWindow>();
    probe = std::make_unique<MainWindowProbe>(*window);
    if (openLine)
        openPort(*window, line.slavePath());
}

QByteArray LineFixture::wire(int waitMs)
{
    // qWait runs the event loop, which is when the line's received signal can fire and fill
    // fromTool.
    QTest::qWait(waitMs);
    // Hands back what piled up and empties the buffer, so each call sees only newer bytes.
    return std::exchange(fromTool, QByteArray());
}
