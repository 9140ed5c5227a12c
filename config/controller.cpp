// MainWindow's conversation controller: the command-mode handshake, the start
// of a configuration run and the handling of every batch the module sends.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QDebug>

void MainWindow::serialRecv(const QByteArray &batch)
{
    if (batch.isEmpty())
        return;
    qDebug() << "recvDataSize:" << recvBuffer.size() << " info:" << batch;
    // Decoded with its length, so that a NUL byte does not cut the line short.
    appendStampedLine(QStringLiteral("RECV"), QString::fromUtf8(batch.constData(), batch.size()));
}

void MainWindow::on_pushButton_commandMode_clicked() {}
void MainWindow::on_pushButton_confirm_clicked() {}
void MainWindow::on_pushButton_confirm_auto_clicked() {}
