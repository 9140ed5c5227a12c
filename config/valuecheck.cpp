// MainWindow's checks before a run writes its first byte: the port is open,
// and every value its commands will carry is one the module takes.

#include "mainwindow.h"

#include "fieldrules.h"
#include "mainwindowform.h"

// The values the run about to start will send, for the role page, the device
// type and the station addressing chosen now, in the order they go out.
QList<MainWindow::CarriedValue> MainWindow::carriedValues() const
{
    const bool accessPoint = form->tabWidget_WIFIMode->currentIndex() == 0;
    QList<CarriedValue> values;
    if (devType != 1) { // the HKT-330 sends no AT+UART; the tester always 9600
        const QString baud = devType == 0 ? QStringLiteral("9600") : form->lineEdit_BaudRate->text();
        values << CarriedValue{QStringLiteral("波特率"), baud, FieldRule::Text}
               << CarriedValue{QStringLiteral("数据位"), form->lineEdit_DataBit->text(), FieldRule::Text}
               << CarriedValue{QStringLiteral("校验位"), form->lineEdit_CheckBit->text(), FieldRule::Text}
               << CarriedValue{QStringLiteral("停止位"), form->lineEdit_StopBit->text(), FieldRule::Text}
               << CarriedValue{QStringLiteral("流控"), form->lineEdit_Flow->text(), FieldRule::Text};
    }
    values << CarriedValue{QStringLiteral("打包间隔"), form->lineEdit_PackTime->text(), FieldRule::Text}
           << CarriedValue{QStringLiteral("端口号"), form->lineEdit_NetPort->text(), FieldRule::Port}
           << CarriedValue{QStringLiteral("网络参数IP地址"), form->lineEdit_NetIP->text(), FieldRule::Ipv4};
    if (accessPoint) {
        values << CarriedValue{QStringLiteral("AP IP地址"), form->lineEdit_IP_AP->text(), FieldRule::Ipv4}
               << CarriedValue{QStringLiteral("AP 掩码"), form->lineEdit_Code_AP->text(), FieldRule::Ipv4};
    } else if (!form->comboBox_STA_type->currentText().contains(QLatin1String("DHCP"))) {
        values << CarriedValue{QStringLiteral("STA IP地址"), form->lineEdit_IP_STA->text(), FieldRule::Ipv4}
               << CarriedValue{QStringLiteral("STA 掩码"), form->lineEdit_Code_STA->text(), FieldRule::Ipv4}
               << CarriedValue{QStringLiteral("STA 网关"), form->lineEdit_Gateway_STA->text(), FieldRule::Ipv4};
    }
    const QString role = accessPoint ? QStringLiteral("AP ") : QStringLiteral("STA ");
    values << CarriedValue{role + QStringLiteral("WIFI名称"),
                           (accessPoint ? form->lineEdit_WifiName_AP : form->lineEdit_WifiName_STA)->text(),
                           FieldRule::NetworkName}
           << CarriedValue{role + QStringLiteral("WIFI密码"),
                           (accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA)->text(),
                           FieldRule::WpaKey};
    return values;
}

// Names the first value the module would not take, and refuses the run.
bool MainWindow::refuseBadValues()
{
    for (const CarriedValue &carried : carriedValues()) {
        const QString problem = fieldProblem(carried.rule, carried.value);
        if (problem.isEmpty())
            continue;
        const QString message = QStringLiteral("参数错误：%1%2").arg(carried.label, problem);
        appendTranscript(message);
        showStatus(message);
        emit conversationFinished(Outcome::BadValue, message);
        showFailure(message);
        return true;
    }
    return false;
}

bool MainWindow::refuseClosedPort()
{
    if (serialPort->isOpen())
        return false;
    const QString message = QStringLiteral("串口未打开");
    appendTranscript(message);
    showStatus(message);
    emit conversationFinished(Outcome::PortNotOpen, message);
    return true;
}
