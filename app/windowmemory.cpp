// MainWindow's memory between starts: its size and place, the last port,
// rate, device type and profile, and the folder a transcript was last saved
// in. They are kept in the user's configuration folder
// ($XDG_CONFIG_HOME/wificonfig/wificonfig.conf), never in settings.ini,
// which the tool only reads.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "profiles.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QtMath>

namespace {

// The widest entry of a run: the transcript of a first start shows it whole.
const QString widestEntry = QStringLiteral("[16:13:43]SEND:AT+NETP=TCP,SERVER,8899,10.10.100.254");

void selectText(QComboBox *box, const QString &text)
{
    const int index = text.isEmpty() ? -1 : box->findText(text);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// The screen that would show the window's title bar at this place; null for
// a place on no screen (a monitor since unplugged).
QScreen *screenWithin(const QPoint &position)
{
    const QPoint titleBar = position + QPoint(40, 10);
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->availableGeometry().contains(titleBar))
            return screen;
    }
    return nullptr;
}

} // namespace

QString MainWindow::rememberedFile()
{
    // The path is asked for each time: QStandardPaths reads XDG_CONFIG_HOME
    // anew, where QSettings' own user scope keeps the first answer.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/wificonfig/wificonfig.conf");
}

void MainWindow::remember(const QString &key, const QVariant &value)
{
    QSettings memory(rememberedFile(), QSettings::IniFormat);
    memory.setValue(key, value);
}

QSize MainWindow::firstStartSize(const QSize &specified, int transcriptShortfall, const QSize &available)
{
    const QSize wide(specified.width() + qMax(0, transcriptShortfall), specified.height());
    const bool room = wide.width() <= available.width() && wide.height() <= available.height();
    return room ? wide : specified;
}

// What the transcript lacks, at the window's present size, to show the
// widest entry whole next to a vertical scroll bar.
int MainWindow::transcriptShortfall()
{
    // The layouts place the widgets of a window not shown yet when asked, so
    // the size is right before the window first appears.
    ensurePolished();
    for (QWidget *widget : {static_cast<QWidget *>(this), centralWidget(), static_cast<QWidget *>(form->groupBox_4)}) {
        if (widget->layout())
            widget->layout()->activate();
    }
    QTextEdit *transcript = form->textEdit;
    const int needed = transcript->fontMetrics().horizontalAdvance(widestEntry)
        + 2 * qCeil(transcript->document()->documentMargin()) + 2 * transcript->frameWidth()
        + transcript->verticalScrollBar()->sizeHint().width() + 2; // the cursor's width at the line's end
    return needed - transcript->width();
}

void MainWindow::restoreRemembered()
{
    QSettings memory(rememberedFile(), QSettings::IniFormat);
    selectText(form->comboBox_serialPort, memory.value(QStringLiteral("port")).toString());
    selectText(form->comboBox_bitRate, memory.value(QStringLiteral("baudRate")).toString());
    selectText(form->comboBox_devType, memory.value(QStringLiteral("deviceType")).toString());
    saveFolder = memory.value(QStringLiteral("saveFolder")).toString();
    // The form as the last profile pressed fills it; nothing is sent.
    const QString profile = memory.value(QStringLiteral("profile")).toString();
    if (isProfileName(profile)) {
        loadProfile(profile);
        showStatus(QStringLiteral("已载入上次的配置：%1").arg(profileButton(profile)->text()));
    }

    const QSize size = memory.value(QStringLiteral("size")).toSize();
    if (!size.isValid()) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            resize(firstStartSize(this->size(), transcriptShortfall(), screen->availableGeometry().size()));
        return;
    }
    // Never larger than the screen it comes back on (a size kept from a
    // larger monitor), never smaller than the form needs.
    const QPoint position = memory.value(QStringLiteral("position")).toPoint();
    QScreen *screen = memory.contains(QStringLiteral("position")) ? screenWithin(position) : nullptr;
    if (screen)
        move(position);
    else
        screen = QGuiApplication::primaryScreen();
    resize((screen ? size.boundedTo(screen->availableGeometry().size()) : size).expandedTo(minimumSize()));
    if (memory.value(QStringLiteral("maximized")).toBool())
        setWindowState(windowState() | Qt::WindowMaximized);
}

// A maximized window keeps the size and place it had before.
void MainWindow::rememberGeometry()
{
    QSettings memory(rememberedFile(), QSettings::IniFormat);
    memory.setValue(QStringLiteral("maximized"), isMaximized());
    if (!isMaximized() && !isFullScreen()) {
        memory.setValue(QStringLiteral("size"), size());
        memory.setValue(QStringLiteral("position"), pos());
    }
}
