// MainWindow's read-back check: after the restart, one query per step, each
// answer compared with what the form holds.

#include "mainwindow.h"

#include "mainwindowform.h"

#include "logging.h"

#include <QDebug>

void MainWindow::on_pushButton_checkStatus_clicked()
{
    beginConversation();
    checkMode = 1;
    configStep = 1;
    if (devType == 0 || devType == 1) {
        configStep = 3;
        checkStatusStep(configStep);
    } else if (devType == 2) {
        configStep = 6; // the USR-W610 is checked on its network name and key only
        checkStatusStepW610(configStep);
    }
}

void MainWindow::checkStatusStep(int step)
{
    sendCommand(statusQuery(step));
}

void MainWindow::checkStatusStepW610(int step)
{
    if (step == 6 || step == 7)
        sendCommand(statusQuery(step));
}

QString MainWindow::statusQuery(int step) const
{
    const bool accessPoint = form->tabWidget_WIFIMode->currentIndex() == 0;
    switch (step) {
    case 3:
        return QStringLiteral("AT+UARTTE");
    case 4:
        return QStringLiteral("AT+NETP");
    case 5:
        return accessPoint ? QStringLiteral("AT+LANN") : QStringLiteral("AT+WANN");
    case 6:
        return accessPoint ? QStringLiteral("AT+WAP") : QStringLiteral("AT+WSSSID");
    case 7:
        return accessPoint ? QStringLiteral("AT+WAKEY") : QStringLiteral("AT+WSKEY");
    default:
        return QString();
    }
}

QStringList MainWindow::splitReply(const QByteArray &reply)
{
    const QByteArray values = reply.mid(reply.indexOf('=') + 1); // whole when there is no "="
    QString text = QString::fromUtf8(values.constData(), values.size());
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    const QStringList fields = text.split(QLatin1Char(','));
    for (const QString &field : fields)
        qCDebug(lcDialogue).noquote() << field;
    return fields;
}

void MainWindow::judgeReply(const QByteArray &batch)
{
    // Only a rejection at the very start counts; the check does not look for
    // "+ERR" further inside an answer.
    if (batch.startsWith("+ERR") || !replyMatches(splitReply(batch))) {
        failCheck();
        return;
    }
    ++configStep;
    if (devType == 2)
        checkStatusStepW610(configStep);
    else
        checkStatusStep(configStep);
}

// Whether the answer to the query of configStep holds the form's values. The
// field positions are those of the matching set commands.
bool MainWindow::replyMatches(const QStringList &fields) const
{
    // A field that the answer lacks is a mismatch, not a read past its end.
    const auto field = [&fields](int index, const QString &expected) {
        return index < fields.size() && fields.at(index) == expected;
    };
    const bool accessPoint = wifiMode == 0;
    switch (configStep) {
    case 3:
        return field(0, form->lineEdit_PackTime->text());
    case 4:
        return field(0, form->comboBox_ProtocolType->currentText()) && field(1, QStringLiteral("SERVER"))
               && field(2, form->lineEdit_NetPort->text()) && field(3, form->lineEdit_NetIP->text());
    case 5:
        return accessPoint ? field(0, form->lineEdit_IP_AP->text()) && field(1, form->lineEdit_Code_AP->text())
                           : field(0, form->comboBox_STA_type->currentText());
    case 6:
        return accessPoint ? field(1, form->lineEdit_WifiName_AP->text())
                           : field(0, form->lineEdit_WifiName_STA->text());
    case 7:
        return field(2, (accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA)->text());
    default:
        return true; // past the last query there is nothing to compare
    }
}

void MainWindow::failCheck()
{
    stopConversation(QStringLiteral("配置确认失败"));
}
