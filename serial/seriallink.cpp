// MainWindow's serial link: opening and closing the port, the receive poll,
// the send path, the transcript and the event-processing wait.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "timing.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include "logging.h"

#include <QDebug>
#include <QEventLoop>
#include <QTime>
#include <QTimer>

void MainWindow::on_pushButton_openSerialPort_clicked()
{
    serialPort->setPortName(form->comboBox_serialPort->currentText());
    serialPort->setBaudRate(form->comboBox_bitRate->currentText().toInt());
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setFlowControl(QSerialPort::NoFlowControl);
    if (!serialPort->open(QIODevice::ReadWrite) || !serialPort->isReadable()) {
        reportPortNotOpened();
        return;
    }
    setPortControlsOpen(true);
    showStatus(QStringLiteral("串口已打开：%1").arg(serialPort->portName()));
    recvTimer->start(pollMs);
}

// Says which port did not open and why, with the usual remedy when the user
// may not use serial ports.
void MainWindow::reportPortNotOpened()
{
    QString message = QStringLiteral("无法打开串口 %1：%2").arg(form->comboBox_serialPort->currentText(),
                                                           serialPort->errorString());
    if (serialPort->error() == QSerialPort::PermissionError)
        message += QStringLiteral("（没有访问权限：把用户加入 dialout 组，sudo usermod -aG dialout $USER，再重新登录；"
                                  "或另一个程序正占用该串口）");
    else if (serialPort->error() == QSerialPort::DeviceNotFoundError)
        message += QStringLiteral("（找不到该串口：检查连接线，再打开串口列表刷新）");
    tell(message);
}

void MainWindow::on_pushButton_closeSerialPort_clicked()
{
    serialPort->close();
    if (!serialPort->isReadable())
        setPortControlsOpen(false);
    if (recvTimer->isActive())
        recvTimer->stop();
}

void MainWindow::setPortControlsOpen(bool open)
{
    form->comboBox_serialPort->setEnabled(!open);
    form->comboBox_bitRate->setEnabled(!open);
    form->pushButton_openSerialPort->setEnabled(!open);
    form->pushButton_closeSerialPort->setEnabled(open);
}

// When the far end of the line goes away (a USB adapter pulled, a pty's master
// closed), Qt 5's QSerialPort keeps reporting ReadError without end and the
// port stays "open", spinning the thread. Treat it as the user pressing
// "关闭串口" and say so; the conversation state stays as it is.
void MainWindow::onSerialError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError)
        return; // every open() reports NoError, and a failed open is silent
    if (!serialPort->isOpen())
        return;
    on_pushButton_closeSerialPort_clicked();
    answerArrived(); // nothing can answer now
    finishConversation(Outcome::PortNotOpen, QStringLiteral("串口已断开"));
}

void MainWindow::serialDataBack()
{
    const QByteArray batch = serialPort->readAll();
    qCDebug(lcDialogue) << "size:" << batch.size();
    serialRecv(batch);
}

// Hands the bytes to the port and pushes them out at once, so that a wait
// that follows starts after they left. False when the port took nothing.
bool MainWindow::writeRaw(const QByteArray &bytes)
{
    if (!serialPort->isOpen() || serialPort->write(bytes) != bytes.size())
        return false;
    serialPort->flush();
    emit bytesSentToModule(bytes);
    return true;
}

void MainWindow::sendCommand(const QString &command)
{
    if (command.isEmpty())
        return;
    // The module takes one command per line: a field holding a line break
    // (a "\n" escape in settings.ini) would put a second command on the wire.
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n'))) {
        stopConfiguration(QStringLiteral("命令 %1 的参数含换行，未发送").arg(command.section(QLatin1Char('='), 0, 0)));
        return;
    }
    lastCommand = command.toUtf8();
    sendAwaitingAnswer(command, lastCommand + "\r\n");
}

// Writes what the module must answer, logs it as a SEND line and watches for
// the answer. A closed port writes nothing and logs no SEND line; the
// transcript says so, without the command's values (they may hold a key).
void MainWindow::sendAwaitingAnswer(const QString &shown, const QByteArray &bytes)
{
    if (!writeRaw(bytes)) {
        appendTranscript(QStringLiteral("串口未打开，未发送：%1").arg(shown.section(QLatin1Char('='), 0, 0)));
        return;
    }
    appendStampedLine(QStringLiteral("SEND"), shown);
    expectAnswerTo(shown);
}

// "[hh:mm:ss]SEND:..." or "[hh:mm:ss]RECV:...".
void MainWindow::appendStampedLine(const QString &kind, const QString &text)
{
    appendTranscript(QLatin1Char('[') + QTime::currentTime().toString(QStringLiteral("hh:mm:ss"))
                     + QLatin1Char(']') + kind + QLatin1Char(':') + text);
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

// Closing the window ends any wait in progress; the conversation that was
// waiting writes nothing more to the module.
void MainWindow::closeEvent(QCloseEvent *event)
{
    closing = true;
    recvTimer->stop();
    QMainWindow::closeEvent(event);
}
