// MainWindow's profiles: the four buttons that fill the parameter form from
// their group of settings.ini, or from the factory values where the file says
// nothing.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "settingsfile.h"

struct MainWindow::Profile
{
    const char *group;
    WifiRole role;
    // A factory profile locks the parameter area, sets the protocol from the
    // file and always starts a station on DHCP.
    bool factory;
    const char *defaultName;
    const char *defaultPassword;
};

void MainWindow::on_pushButton_defaultAP_Cfg_clicked()
{
    loadProfile({"defaultAP", WifiRole::AccessPoint, true, "LPAK-3530", "WQZR5173"});
}

void MainWindow::on_pushButton_defaultSTA_Cfg_clicked()
{
    loadProfile({"defaultSTA", WifiRole::Station, true, "lotn", "pqvh2946"});
}

void MainWindow::on_pushButton_customAP_clicked()
{
    loadProfile({"customAP", WifiRole::AccessPoint, false, "lotn", "pqvh2946"});
}

void MainWindow::on_pushButton_customSTA_clicked()
{
    loadProfile({"customSTA", WifiRole::Station, false, "lotn", "pqvh2946"});
}

void MainWindow::loadProfile(const Profile &profile)
{
    const bool accessPoint = profile.role == WifiRole::AccessPoint;
    // The page change reaches wifiMode through its slot.
    form->tabWidget_WIFIMode->setCurrentIndex(accessPoint ? 0 : 1);
    form->groupBox_3->setEnabled(!profile.factory);

    settings->sync(); // take up edits made to the file since the last press
    settings->beginGroup(QString::fromLatin1(profile.group));
    if (profile.factory && !accessPoint)
        form->comboBox_STA_type->setCurrentIndex(0); // DHCP

    struct Field
    {
        const char *key;
        QLineEdit *edit;
        QVariant defaultValue;
    };
    const QList<Field> fields{
        {"WifiName", accessPoint ? form->lineEdit_WifiName_AP : form->lineEdit_WifiName_STA, profile.defaultName},
        {"WifiPassword", accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA, profile.defaultPassword},
        {"IpAddress", accessPoint ? form->lineEdit_IP_AP : form->lineEdit_IP_STA, "10.10.100.254"},
        {"Mask", accessPoint ? form->lineEdit_Code_AP : form->lineEdit_Code_STA, "255.255.255.0"},
        {"GateWay", accessPoint ? nullptr : form->lineEdit_Gateway_STA, "255.255.255.0"},
        {"BaudRate", form->lineEdit_BaudRate, 9600},
        {"DataBit", form->lineEdit_DataBit, 8},
        {"CheckBit", form->lineEdit_CheckBit, 1},
        {"StopBit", form->lineEdit_StopBit, "NONE"},
        {"Flow", form->lineEdit_Flow, "NFC"},
        {"PackTime", form->lineEdit_PackTime, 20},
        {"NetPort", form->lineEdit_NetPort, 8899},
        {"NetIP", form->lineEdit_NetIP, "10.10.100.254"},
    };
    for (const Field &field : fields) {
        if (field.edit) // an access point has no gateway
            field.edit->setText(profileValue(QString::fromLatin1(field.key), field.defaultValue));
    }

    if (profile.factory) {
        const bool tcp = profileValue(QStringLiteral("Protocol"), "TCP").contains(QLatin1String("TCP"));
        form->comboBox_ProtocolType->setCurrentIndex(tcp ? 0 : 1);
    }
    settings->endGroup();
}

QString MainWindow::profileValue(const QString &key, const QVariant &defaultValue) const
{
    return settingText(*settings, key, defaultValue);
}
