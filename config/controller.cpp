// MainWindow's conversation controller: the command-mode handshake, the start
// of a configuration run and the handling of every batch the module sends.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "logging.h"
#include "timing.h"

#include <QMessageBox>
#include <QTimer>

namespace {

bool isLineEnd(char byte)
{
    return byte == '\r' || byte == '\n';
}

QByteArray withoutLeadingLineEnds(const QByteArray &bytes)
{
    int start = 0;
    while (start < bytes.size() && isLineEnd(bytes.at(start)))
        ++start;
    return bytes.mid(start);
}

} // namespace

void MainWindow::on_pushButton_commandMode_clicked()
{
    if (refuseClosedPort())
        return;
    beginConversation();
    configStep = 0;
    // The module leaves data mode on "+++" with no line end; its "a" prompt
    // is answered in serialRecv.
    if (writeRaw("+++"))
        expectAnswerTo(QStringLiteral("+++"));
}

void MainWindow::on_pushButton_confirm_clicked()
{
    if (refuseClosedPort() || refuseBadValues())
        return;
    beginConversation();
    checkMode = 0;
    configStep = 2;
    errCount = 0; // each command gets its three sendings in every run
    // The instruments talk to their module at a fixed rate; the USR-W610
    // takes the rate the profile gives.
    if (devType == 0) {
        form->lineEdit_BaudRate->setText(QStringLiteral("9600"));
    } else if (devType == 1) {
        configStep = 1; // the HKT-330 first turns the module's echo off
        form->lineEdit_BaudRate->setText(QStringLiteral("115200"));
    }
    dispatchConfigStep(configStep);
}

void MainWindow::on_pushButton_confirm_auto_clicked()
{
    if (refuseClosedPort() || refuseBadValues())
        return;
    on_pushButton_commandMode_clicked();
    startAfterSettling(&MainWindow::on_pushButton_confirm_clicked);
}

// Starts `next` once the module has settled in command mode, unless the user
// started another conversation meanwhile. A precise timer: Qt's coarse ones
// may fire a few per cent early, and the module takes no command before then.
void MainWindow::startAfterSettling(void (MainWindow::*next)())
{
    QTimer::singleShot(pauses.commandModeSettleMs, Qt::PreciseTimer, this,
                       [this, next, settling = conversation] {
                           if (conversation == settling && !closing)
                               (this->*next)();
                       });
}

// A conversation the user starts replaces whatever was going on, a stopped
// one included.
void MainWindow::beginConversation()
{
    ++conversation;
    stopped = false;
    recvBuffer.clear();
    answerArrived();
}

bool MainWindow::awaitingAnswer() const
{
    return configStep != 0 && !stopped;
}

void MainWindow::serialRecv(const QByteArray &batch)
{
    if (batch.isEmpty()) {
        // A poll that brings nothing: the part of an answer kept from the
        // last one is judged as it is, so a module that never ends its line
        // costs one poll period, never a stall.
        if (!recvBuffer.isEmpty())
            handleAnswer(std::exchange(recvBuffer, QByteArray()));
        return;
    }
    qCDebug(lcDialogue) << "recvDataSize:" << recvBuffer.size() << " info:" << batch;
    // Decoded with its length, so that a NUL byte does not cut the line short.
    appendStampedLine(QStringLiteral("RECV"), QString::fromUtf8(batch.constData(), batch.size()));

    QByteArray received = batch;
    const QByteArray content = withoutLeadingLineEnds(batch);
    if (content.startsWith('a')) {
        writeRaw("a"); // the module's command-mode prompt, in any state
        received = content.mid(1);
        if (commandInFlight == QLatin1String("+++"))
            answerArrived();
    }
    if (!awaitingAnswer()) {
        recvBuffer.clear();
        return;
    }
    recvBuffer += received;
    if (holdsWholeAnswer(recvBuffer))
        handleAnswer(std::exchange(recvBuffer, QByteArray()));
}

// The answer in what was received: without the line ends before it and
// without the module's echo of the command just sent.
QByteArray MainWindow::answerText(const QByteArray &received) const
{
    QByteArray text = withoutLeadingLineEnds(received);
    const QByteArray echoLine = text.left(lastCommand.size() + 1);
    if (!lastCommand.isEmpty() && text.startsWith(lastCommand) && echoLine.size() > lastCommand.size()
        && isLineEnd(echoLine.back()))
        text = withoutLeadingLineEnds(text.mid(lastCommand.size()));
    return text;
}

// An answer is whole once a line of it has ended.
bool MainWindow::holdsWholeAnswer(const QByteArray &received) const
{
    const QByteArray answer = answerText(received);
    return !answer.isEmpty() && isLineEnd(answer.back());
}

void MainWindow::handleAnswer(const QByteArray &received)
{
    const QByteArray answer = answerText(received);
    if (answer.isEmpty() || !awaitingAnswer())
        return; // line ends or an echo alone are no answer
    answerArrived();
    if (checkMode == 1)
        judgeReply(answer);
    else
        handleConfigAnswer(answer);
}

void MainWindow::handleConfigAnswer(const QByteArray &answer)
{
    // Every member is updated before a wait or a message box: batches that
    // arrive meanwhile are handled nested, on the new values.
    if (answer.contains("+ok") || answer.contains("+OK")) {
        ++configStep;
        errCount = 0;
        dispatchConfigStep(configStep);
    }
    if (answer.contains("+ERR")) {
        ++errCount;
        if (errCount >= Timing::maxSendings) {
            stopConfiguration(QStringLiteral("命令 %1，模块应答 %2").arg(QString::fromUtf8(lastCommand), QString::fromUtf8(answer).simplified()));
            return;
        }
        const quint64 waitingConversation = conversation;
        const int rejectedStep = configStep;
        if (!delayMsec(pauses.retryMs))
            return;
        // A nested answer or a button pressed during the wait has already
        // moved the conversation on: sending now would repeat a command.
        if (conversation != waitingConversation || stopped || configStep != rejectedStep)
            return;
        dispatchConfigStep(configStep);
    }
}

// Sends the command of `step` from the sequence that the Wi-Fi role page and
// the device type select at this moment.
void MainWindow::dispatchConfigStep(int step)
{
    if (devType < 0 || devType > 2)
        return;
    const int page = form->tabWidget_WIFIMode->currentIndex();
    const bool w610 = devType == 2;
    if (page == 0)
        w610 ? apConfigStepW610(step) : apConfigStep(step);
    else if (page == 1)
        w610 ? staConfigStepW610(step) : staConfigStep(step);
}

void MainWindow::stopConfiguration(const QString &detail)
{
    stopConversation(Outcome::Rejected, QStringLiteral("设置失败"), detail);
}

// The conversation stops where it is (state Stopped) until the user starts
// another; the state is set before the message box runs its event loop. The
// detail goes into the transcript, so a saved transcript records it.
void MainWindow::stopConversation(Outcome outcome, const QString &message, const QString &detail)
{
    checkMode = 0;
    configStep = 1;
    errCount = 0;
    stopped = true;
    recvBuffer.clear();
    answerArrived();
    finishConversation(outcome, detail.isEmpty() ? message : message + QStringLiteral("：") + detail);
    showFailure(message, detail);
}

// A modal box with the fixed text and no title; the detail below it.
void MainWindow::showFailure(const QString &message, const QString &detail)
{
    if (!interactive)
        return;
    QMessageBox box;
    box.setText(message);
    box.setInformativeText(detail);
    box.exec();
}
