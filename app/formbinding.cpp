// MainWindow's form as the conversation sees it: the values of the widgets as
// plain text, the four profile buttons that fill them, and the sequence
// operations, which hand over to the conversation.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "profiles.h"

FormValues MainWindow::formValues() const
{
    FormValues v;
    v.rolePage = form->tabWidget_WIFIMode->currentIndex();
    v.devType = devType;
    v.baudRate = form->lineEdit_BaudRate->text();
    v.dataBit = form->lineEdit_DataBit->text();
    v.checkBit = form->lineEdit_CheckBit->text();
    v.stopBit = form->lineEdit_StopBit->text();
    v.flow = form->lineEdit_Flow->text();
    v.packTime = form->lineEdit_PackTime->text();
    v.protocol = form->comboBox_ProtocolType->currentText();
    v.netPort = form->lineEdit_NetPort->text();
    v.netIp = form->lineEdit_NetIP->text();
    v.apName = form->lineEdit_WifiName_AP->text();
    v.apKey = form->lineEdit_Password_AP->text();
    v.apIp = form->lineEdit_IP_AP->text();
    v.apMask = form->lineEdit_Code_AP->text();
    v.staName = form->lineEdit_WifiName_STA->text();
    v.staKey = form->lineEdit_Password_STA->text();
    v.staType = form->comboBox_STA_type->currentText();
    v.staIp = form->lineEdit_IP_STA->text();
    v.staMask = form->lineEdit_Code_STA->text();
    v.staGateway = form->lineEdit_Gateway_STA->text();
    return v;
}

void MainWindow::showFormValues(const FormValues &v)
{
    // The page change first, as a technician would see it.
    form->tabWidget_WIFIMode->setCurrentIndex(v.rolePage);
    const auto show = [](QLineEdit *edit, const QString &text) {
        if (edit->text() != text)
            edit->setText(text);
    };
    const auto choose = [](QComboBox *box, const QString &text) {
        const int index = box->findText(text);
        if (index >= 0)
            box->setCurrentIndex(index);
    };
    choose(form->comboBox_STA_type, v.staType);
    show(form->lineEdit_BaudRate, v.baudRate);
    show(form->lineEdit_DataBit, v.dataBit);
    show(form->lineEdit_CheckBit, v.checkBit);
    show(form->lineEdit_StopBit, v.stopBit);
    show(form->lineEdit_Flow, v.flow);
    show(form->lineEdit_PackTime, v.packTime);
    choose(form->comboBox_ProtocolType, v.protocol);
    show(form->lineEdit_NetPort, v.netPort);
    show(form->lineEdit_NetIP, v.netIp);
    show(form->lineEdit_WifiName_AP, v.apName);
    show(form->lineEdit_Password_AP, v.apKey);
    show(form->lineEdit_IP_AP, v.apIp);
    show(form->lineEdit_Code_AP, v.apMask);
    show(form->lineEdit_WifiName_STA, v.staName);
    show(form->lineEdit_Password_STA, v.staKey);
    show(form->lineEdit_IP_STA, v.staIp);
    show(form->lineEdit_Code_STA, v.staMask);
    show(form->lineEdit_Gateway_STA, v.staGateway);
}

void MainWindow::on_pushButton_defaultAP_Cfg_clicked()
{
    loadProfile(QStringLiteral("defaultAP"));
}

void MainWindow::on_pushButton_defaultSTA_Cfg_clicked()
{
    loadProfile(QStringLiteral("defaultSTA"));
}

void MainWindow::on_pushButton_customAP_clicked()
{
    loadProfile(QStringLiteral("customAP"));
}

void MainWindow::on_pushButton_customSTA_clicked()
{
    loadProfile(QStringLiteral("customSTA"));
}

// A factory profile locks the parameter area; a custom one leaves it open.
// A run under way ends first ("配置已中止"): nothing of the new profile goes
// out until a run is started again.
void MainWindow::loadProfile(const QString &group)
{
    conversation->abort();
    FormValues values = formValues();
    applyProfile(*settings, group, &values);
    showFormValues(values);
    form->groupBox_3->setEnabled(!isFactoryProfile(group));
    profileChosen = true;
}

void MainWindow::apConfigStep(int step)
{
    conversation->apConfigStep(step);
}

void MainWindow::apConfigStepW610(int step)
{
    conversation->apConfigStepW610(step);
}

void MainWindow::staConfigStep(int step)
{
    conversation->staConfigStep(step);
}

void MainWindow::staConfigStepW610(int step)
{
    conversation->staConfigStepW610(step);
}

void MainWindow::checkStatusStep(int step)
{
    conversation->checkStatusStep(step);
}

void MainWindow::checkStatusStepW610(int step)
{
    conversation->checkStatusStepW610(step);
}

void MainWindow::sendCommand(const QString &command)
{
    conversation->sendCommand(command);
}

QStringList MainWindow::splitReply(const QByteArray &reply)
{
    return Conversation::splitReply(reply);
}
