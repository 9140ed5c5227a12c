// MainWindow's conversation controller: the command-mode handshake, the start
// of a configuration run and the handling of every batch the module sends.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "timing.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>

void MainWindow::on_pushButton_commandMode_clicked()
{
    configStep = 0;
    // The module leaves data mode on "+++" with no line end; its "a" prompt
    // is answered in serialRecv.
    writeRaw("+++");
}

void MainWindow::on_pushButton_confirm_clicked()
{
    checkMode = 0;
    configStep = 2;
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
    on_pushButton_commandMode_clicked();
    QTimer::singleShot(Timing::commandModeSettleMs, this, &MainWindow::on_pushButton_confirm_clicked);
}

void MainWindow::serialRecv(const QByteArray &batch)
{
    if (batch.isEmpty())
        return;
    qDebug() << "recvDataSize:" << recvBuffer.size() << " info:" << batch;
    // Decoded with its length, so that a NUL byte does not cut the line short.
    appendStampedLine(QStringLiteral("RECV"), QString::fromUtf8(batch.constData(), batch.size()));

    if (batch.startsWith('a'))
        writeRaw("a"); // the module's command-mode prompt, in any state
    if (configStep == 0)
        return;
    if (checkMode == 1) {
        judgeReply(batch);
        return;
    }

    // Every member is updated before a wait or a message box: batches that
    // arrive meanwhile are handled nested, on the new values.
    if (batch.contains("+ok") || batch.contains("+OK")) {
        ++configStep;
        errCount = 0;
        dispatchConfigStep(configStep);
    }
    if (batch.contains("+ERR")) {
        ++errCount;
        if (errCount >= Timing::maxSendings) {
            stopConfiguration();
            return;
        }
        delayMsec(Timing::retryMs);
        dispatchConfigStep(configStep); // read again: a nested batch may have moved it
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

// The run stops where it is (state Stopped); a later "+ok" resumes it at step 2.
void MainWindow::stopConfiguration()
{
    checkMode = 0;
    configStep = 1;
    errCount = 0;
    showFailure(QStringLiteral("设置失败"));
}

void MainWindow::showFailure(const QString &message)
{
    QMessageBox box;
    box.setText(message);
    box.exec();
}
