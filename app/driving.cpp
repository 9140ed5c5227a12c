// MainWindow driven by a program rather than by clicks: the production
// command line picks the port, the profile and the device type here, then
// starts the same automatic conversation as "一键配置".

#include "mainwindow.h"

#include "mainwindowform.h"
#include "settingsfile.h"

void MainWindow::useSettingsFile(const QString &fileName)
{
    settings = openSettingsFile(fileName);
}

bool MainWindow::loadProfileNamed(const QString &name)
{
    const QHash<QString, void (MainWindow::*)()> profiles{
        {QStringLiteral("defaultAP"), &MainWindow::on_pushButton_defaultAP_Cfg_clicked},
        {QStringLiteral("defaultSTA"), &MainWindow::on_pushButton_defaultSTA_Cfg_clicked},
        {QStringLiteral("customAP"), &MainWindow::on_pushButton_customAP_clicked},
        {QStringLiteral("customSTA"), &MainWindow::on_pushButton_customSTA_clicked},
    };
    const auto load = profiles.value(name);
    if (!load)
        return false;
    (this->*load)();
    return true;
}

bool MainWindow::chooseDeviceType(const QString &indexOrText)
{
    QComboBox *types = form->comboBox_devType;
    bool isNumber = false;
    const int number = indexOrText.toInt(&isNumber);
    const int index = isNumber ? number : types->findText(indexOrText);
    if (index < 0 || index >= types->count())
        return false;
    types->setCurrentIndex(index);
    return true;
}

// The port need not be one the platform lists (a pseudo-terminal is not).
bool MainWindow::openPortNamed(const QString &portName, int baudRate)
{
    const auto choose = [](QComboBox *box, const QString &text) {
        if (box->findText(text) < 0)
            box->addItem(text);
        box->setCurrentIndex(box->findText(text));
    };
    choose(form->comboBox_serialPort, portName);
    choose(form->comboBox_bitRate, QString::number(baudRate));
    on_pushButton_openSerialPort_clicked();
    return serialPort->isOpen();
}

QString MainWindow::deviceTypeText() const
{
    return form->comboBox_devType->currentText();
}

bool MainWindow::accessPointRole() const
{
    return form->tabWidget_WIFIMode->currentIndex() == 0;
}

QString MainWindow::networkName() const
{
    return (accessPointRole() ? form->lineEdit_WifiName_AP : form->lineEdit_WifiName_STA)->text();
}
