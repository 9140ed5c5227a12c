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
    const bool accessPoint = accessPointRole();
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
    const QString query = statusQuery(configStep);
    // Only a rejection at the very start counts; the check does not look for
    // "+ERR" further inside an answer.
    if (batch.startsWith("+ERR")) {
        failCheck(QStringLiteral("查询 %1，模块应答 %2").arg(query, QString::fromUtf8(batch).simplified()));
        return;
    }
    const QString mismatch = replyMismatch(splitReply(batch));
    if (!mismatch.isEmpty()) {
        failCheck(QStringLiteral("查询 %1，%2").arg(query, mismatch));
        return;
    }
    ++configStep;
    if (devType == 2)
        checkStatusStepW610(configStep);
    else
        checkStatusStep(configStep);
    if (configStep == 8)
        reportPassedCheck();
}

// What differs between the answer to the query of configStep and the form,
// or nothing when the answer holds the form's values. The field positions
// are those of the matching set commands.
QString MainWindow::replyMismatch(const QStringList &fields) const
{
    QString mismatch;
    // A field that the answer lacks is a mismatch, not a read past its end.
    const auto field = [&fields, &mismatch](int index, const QString &label, const QString &expected) {
        const QString actual = index < fields.size() ? fields.at(index) : QStringLiteral("（无）");
        if (index < fields.size() && actual == expected)
            return true;
        mismatch = QStringLiteral("%1：窗体为 %2，模块为 %3").arg(label, expected, actual);
        return false;
    };
    const auto edit = [&field](int index, const QLineEdit *widget) {
        return field(index, fieldLabel(widget), widget->text());
    };
    const bool accessPoint = wifiMode == 0;
    switch (configStep) {
    case 3:
        edit(0, form->lineEdit_PackTime);
        break;
    case 4:
        field(0, fieldLabel(form->comboBox_ProtocolType), form->comboBox_ProtocolType->currentText())
            && field(1, QStringLiteral("工作方式"), QStringLiteral("SERVER")) && edit(2, form->lineEdit_NetPort)
            && edit(3, form->lineEdit_NetIP);
        break;
    case 5:
        if (accessPoint)
            edit(0, form->lineEdit_IP_AP) && edit(1, form->lineEdit_Code_AP);
        else
            field(0, fieldLabel(form->comboBox_STA_type), form->comboBox_STA_type->currentText());
        break;
    case 6:
        if (accessPoint)
            edit(1, form->lineEdit_WifiName_AP);
        else
            edit(0, form->lineEdit_WifiName_STA);
        break;
    case 7:
        edit(2, accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA);
        break;
    default:
        break; // past the last query there is nothing to compare
    }
    return mismatch;
}

void MainWindow::failCheck(const QString &detail)
{
    stopConversation(Outcome::CheckFailed, QStringLiteral("配置确认失败"), detail);
}
