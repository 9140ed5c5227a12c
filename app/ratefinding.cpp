// MainWindow's "自动识别" beside 波特率: the search for the rate the module's
// line runs at. The finder reads the port itself, so the receive poll stands
// aside until it ends; the rate found goes into the rate box and the port
// stays open at it.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "ratefinder.h"

#include <QTimer>

void MainWindow::setUpRateFinding()
{
    rateFinder = std::make_unique<RateFinder>(*serialPort);
    connect(rateFinder.get(), &RateFinder::trying, this,
            [this](qint32 rate) { showStatus(QStringLiteral("正在识别波特率：试 %1…").arg(rate)); });
    connect(rateFinder.get(), &RateFinder::found, this, [this](qint32 rate) {
        form->comboBox_bitRate->setCurrentText(QString::number(rate));
        endRateSearch();
        showStatus(foundRateText(rate));
    });
    connect(rateFinder.get(), &RateFinder::notFound, this, [this](const QString &message) {
        endRateSearch();
        showStatus(message);
        if (!closing)
            showBox(QMessageBox::Warning, message);
    });
    // However the port closes (the close button, a lost line), the search
    // ends with it. The finder is the connection's context: the port closes
    // once more as the window is taken down, after the finder has gone.
    connect(serialPort.get(), &QSerialPort::aboutToClose, rateFinder.get(), [this] { stopFindingRate(); });
}

void MainWindow::on_pushButton_findBaud_clicked()
{
    if (!serialPort->isOpen()) {
        tell(QStringLiteral("串口未打开：先打开串口，再按“自动识别”"));
        return;
    }
    if (rateFinder->isRunning())
        return;
    // The search's "+++" would break into a run under way.
    conversation->abort();
    recvTimer->stop();
    form->pushButton_findBaud->setEnabled(false);
    rateFinder->start();
}

// A run waits until the search is over: their "+++" would cross, and a
// module the search has just prompted waits for an "a" the run would not
// send, until it is back in data mode.
bool MainWindow::refuseDuringRateSearch()
{
    if (!rateFinder->isRunning())
        return false;
    showStatus(QStringLiteral("正在识别波特率：识别完成后再开始"));
    return true;
}

// The port closed: the search stops where it is, the port back at the rate
// the box shows.
void MainWindow::stopFindingRate()
{
    if (!rateFinder->isRunning())
        return;
    rateFinder->stop();
    endRateSearch();
}

void MainWindow::endRateSearch()
{
    form->pushButton_findBaud->setEnabled(true);
    if (serialPort->isOpen() && !closing)
        recvTimer->start(pollMs);
}
