// MainWindow's serial link: opening and closing the port, the receive poll,
// the raw write, the transcript and the event-processing wait.

#include "mainwindow.h"

#include "logging.h"
#include "mainwindowform.h"
#include "serialline.h"
#include "timing.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

void MainWindow::on_pushButton_openSerialPort_clicked()
{
    const QString portName = form->comboBox_serialPort->currentText();
    if (!openSerialLine(*serialPort, portName, form->comboBox_bitRate->currentText().toInt())) {
        tell(portFailureMessage(*serialPort, portName));
        return;
    }
    setPortControlsOpen(true);
    // Named as the port box names it (QSerialPort would say "pts/3" for
    // "/dev/pts/3").
    showStatus(QStringLiteral("串口已打开：%1").arg(portName));
    recvTimer->start(pollMs);
    remember(QStringLiteral("port"), portName);
    remember(QStringLiteral("baudRate"), form->comboBox_bitRate->currentText());
}

// Closing the port stops the run under way: nothing more can reach the module.
// The conversation says "配置已中止" in the transcript; the status bar says
// both.
void MainWindow::on_pushButton_closeSerialPort_clicked()
{
    const bool wasRunning = conversation->isRunning();
    serialPort->close();
    if (!serialPort->isReadable())
        setPortControlsOpen(false);
    if (recvTimer->isActive())
        recvTimer->stop();
    conversation->abort();
    showStatus(wasRunning ? QStringLiteral("串口已关闭，配置已中止") : QStringLiteral("串口已关闭"));
}

void MainWindow::setPortControlsOpen(bool open)
{
    form->comboBox_serialPort->setEnabled(!open);
    form->comboBox_bitRate->setEnabled(!open);
    form->pushButton_openSerialPort->setEnabled(!open);
    form->pushButton_closeSerialPort->setEnabled(open);
}

// A lost line is closed as if the user had pressed "关闭串口", and said.
void MainWindow::onSerialError(QSerialPort::SerialPortError error)
{
    if (!lineLost(error) || !serialPort->isOpen())
        return;
    serialPort->close();
    setPortControlsOpen(false);
    recvTimer->stop();
    conversation->portLost();
}

// The module comes back from its restart with the UART setting the run gave
// it: the line follows, so that the read-back is heard, and the rate box
// shows its rate.
void MainWindow::followModuleUart(const QString &uart)
{
    const QString told = ::followModuleUart(*serialPort, uart);
    if (told.isEmpty())
        return;
    form->comboBox_bitRate->setCurrentText(QString::number(serialPort->baudRate()));
    appendTranscript(told);
}

void MainWindow::serialDataBack()
{
    const QByteArray batch = serialPort->readAll();
    qCDebug(lcDialogue) << "size:" << batch.size();
    serialRecv(batch);
}

bool MainWindow::writeRaw(const QByteArray &bytes)
{
    if (!writeToLine(*serialPort, bytes))
        return false;
    emit bytesSentToModule(bytes);
    return true;
}

// Adds a paragraph of plain text. QTextEdit::append() would take a line that
// looks like markup ("<b>", "&lt;") as rich text and show the module's bytes
// other than they came.
void MainWindow::appendTranscript(const QString &line)
{
    QTextDocument *document = form->textEdit->document();
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    if (!document->isEmpty())
        cursor.insertBlock();
    cursor.insertText(line);
    emit transcriptLineAdded(line);
}

// The deadline is kept on a monotonic clock: a time-of-day deadline would end
// a wait that crosses midnight at once. Each slice is computed from the
// deadline itself, so a thread descheduled between two lines gets a slice of
// 0, never a negative one that Qt would refuse, leaving the pass without end.
bool MainWindow::delayMsec(int msec)
{
    const QDeadlineTimer deadline(qMax(msec, 0), Qt::PreciseTimer);
    while (!closing && !deadline.hasExpired()) {
        // Each pass sleeps in the event loop until something happens or its
        // slice is over, so waiting costs no CPU.
        QEventLoop pass;
        const qint64 slice = qBound(qint64(0), deadline.remainingTime(), qint64(Timing::waitSliceMs));
        QTimer::singleShot(int(slice), Qt::PreciseTimer, &pass, &QEventLoop::quit);
        // Once the application is quitting, every new event loop returns -1
        // at once: the wait would only spin.
        if (pass.exec() < 0)
            return false;
    }
    return !closing;
}

// Closing the window stops the conversation: nothing more goes to the module.
// Closed during a run (title bar, Alt+F4), the window asks first.
void MainWindow::closeEvent(QCloseEvent *event)
{
    if (!closing && conversation->isRunning() && !confirmQuitDuringRun()) {
        event->ignore();
        return;
    }
    closing = true;
    rememberGeometry();
    recvTimer->stop();
    conversation->abort();
    QMainWindow::closeEvent(event);
}
