// MainWindow's checks before a run writes its first byte: the port is open,
// and every value its commands will carry is one the module takes.

#include "mainwindow.h"

#include "fieldrules.h"
#include "mainwindowform.h"

// How messages name a field of the form: its caption, with the role page
// where both pages have one.
QString MainWindow::fieldLabel(const QObject *field)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("lineEdit_BaudRate"), QStringLiteral("波特率")},
        {QStringLiteral("lineEdit_DataBit"), QStringLiteral("数据位")},
        {QStringLiteral("lineEdit_CheckBit"), QStringLiteral("校验位")},
        {QStringLiteral("lineEdit_StopBit"), QStringLiteral("停止位")},
        {QStringLiteral("lineEdit_Flow"), QStringLiteral("流控")},
        {QStringLiteral("lineEdit_PackTime"), QStringLiteral("打包间隔")},
        {QStringLiteral("comboBox_ProtocolType"), QStringLiteral("协议类型")},
        {QStringLiteral("lineEdit_NetPort"), QStringLiteral("端口号")},
        {QStringLiteral("lineEdit_NetIP"), QStringLiteral("网络参数IP地址")},
        {QStringLiteral("lineEdit_IP_AP"), QStringLiteral("AP IP地址")},
        {QStringLiteral("lineEdit_Code_AP"), QStringLiteral("AP 掩码")},
        {QStringLiteral("lineEdit_WifiName_AP"), QStringLiteral("AP WIFI名称")},
        {QStringLiteral("lineEdit_Password_AP"), QStringLiteral("AP WIFI密码")},
        {QStringLiteral("comboBox_STA_type"), QStringLiteral("STA 获取方式")},
        {QStringLiteral("lineEdit_IP_STA"), QStringLiteral("STA IP地址")},
        {QStringLiteral("lineEdit_Code_STA"), QStringLiteral("STA 掩码")},
        {QStringLiteral("lineEdit_Gateway_STA"), QStringLiteral("STA 网关")},
        {QStringLiteral("lineEdit_WifiName_STA"), QStringLiteral("STA WIFI名称")},
        {QStringLiteral("lineEdit_Password_STA"), QStringLiteral("STA WIFI密码")},
    };
    return labels.value(field->objectName(), field->objectName());
}

// The values the run about to start will send, for the role page, the device
// type and the station addressing chosen now, in the order they go out.
QList<MainWindow::CarriedValue> MainWindow::carriedValues() const
{
    const auto carried = [](const QLineEdit *field, FieldRule rule) {
        return CarriedValue{fieldLabel(field), field->text(), rule};
    };
    QList<CarriedValue> values;
    if (devType != 1) { // the HKT-330 sends no AT+UART; the tester always 9600
        values << CarriedValue{fieldLabel(form->lineEdit_BaudRate),
                               devType == 0 ? QStringLiteral("9600") : form->lineEdit_BaudRate->text(), FieldRule::Text};
        for (const QLineEdit *uart : {form->lineEdit_DataBit, form->lineEdit_CheckBit, form->lineEdit_StopBit,
                                      form->lineEdit_Flow})
            values << carried(uart, FieldRule::Text);
    }
    values << carried(form->lineEdit_PackTime, FieldRule::Text) << carried(form->lineEdit_NetPort, FieldRule::Port)
           << carried(form->lineEdit_NetIP, FieldRule::Ipv4);
    const bool accessPoint = accessPointRole();
    if (accessPoint) {
        values << carried(form->lineEdit_IP_AP, FieldRule::Ipv4) << carried(form->lineEdit_Code_AP, FieldRule::Ipv4);
    } else if (!form->comboBox_STA_type->currentText().contains(QLatin1String("DHCP"))) {
        values << carried(form->lineEdit_IP_STA, FieldRule::Ipv4) << carried(form->lineEdit_Code_STA, FieldRule::Ipv4)
               << carried(form->lineEdit_Gateway_STA, FieldRule::Ipv4);
    }
    values << carried(accessPoint ? form->lineEdit_WifiName_AP : form->lineEdit_WifiName_STA, FieldRule::NetworkName)
           << carried(accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA, FieldRule::WpaKey);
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
        finishConversation(Outcome::BadValue, message);
        showFailure(message);
        return true;
    }
    return false;
}

bool MainWindow::refuseClosedPort()
{
    if (serialPort->isOpen())
        return false;
    finishConversation(Outcome::PortNotOpen, QStringLiteral("串口未打开"));
    return true;
}
