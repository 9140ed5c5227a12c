// libFuzzer target: arbitrary batches from the module, handed to the reply
// handling in every conversation state, and to the read-back splitter.
//
// Input: byte 0 picks the state, byte 1 the Wi-Fi role page, the device type
// and the rejections already counted; the rest is the batch.

#include "mainwindowprobe.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <cstddef>
#include <cstdint>

namespace {

MainWindow *window = nullptr;
MainWindowProbe *probe = nullptr;

// Failure messages close as soon as they show.
class BoxCloser : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(watched))
                QTimer::singleShot(0, box, [box] { box->done(0); });
        }
        return false;
    }
};

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void setState(std::uint8_t state, std::uint8_t setup)
{
    probe->form().tabWidget_WIFIMode->setCurrentIndex(setup & 1);
    probe->form().comboBox_devType->setCurrentIndex((setup >> 1) % 3);
    probe->setErrCount((setup >> 3) % 3);
    probe->clearStopAndBuffer();
    state %= 17;
    if (state == 0) { // idle
        probe->setCheckMode(0);
        probe->setConfigStep(0);
    } else if (state <= 10) { // configuring step 1 to 10
        probe->setCheckMode(0);
        probe->setConfigStep(state);
    } else { // checking step 3 to 7, or a passed check (8)
        probe->setCheckMode(1);
        probe->setConfigStep(state - 8);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "fuzz_replies";
    static char *argv[] = {name, nullptr};
    // Statics, destroyed in reverse order at exit: the window before the application.
    static QApplication app(argc, argv);
    static BoxCloser closer;
    app.installEventFilter(&closer);
    static MainWindow theWindow;
    static MainWindowProbe theProbe(theWindow);
    window = &theWindow;
    probe = &theProbe;
    QMetaObject::invokeMethod(window, "on_pushButton_defaultSTA_Cfg_clicked");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t setup = data[1];
    setState(data[0], setup);
    const QByteArray batch(reinterpret_cast<const char *>(data) + 2, int(size - 2));
    MainWindow::splitReply(batch);
    // Cut where the input says, as a poll may cut it, then a quiet poll.
    const int cut = batch.isEmpty() ? 0 : (setup >> 5) % (batch.size() + 1);
    probe->serialRecv(batch.left(cut));
    probe->serialRecv(batch.mid(cut));
    probe->serialRecv(QByteArray());
    probe->form().textEdit->clear();
    return 0;
}
