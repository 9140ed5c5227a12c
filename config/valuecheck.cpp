// The checks before a command goes out: every value it carries is one the
// module takes.

#include "valuecheck.h"

#include <QHash>
#include <QStringList>

QString fieldLabel(const QString &objectName)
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
    return labels.value(objectName, objectName);
}

QList<CarriedValue> carriedValues(const FormValues &v)
{
    const auto carried = [](const char *field, const QString &value, FieldRule rule, int step) {
        return CarriedValue{QString::fromLatin1(field), value, rule, step};
    };
    QList<CarriedValue> values;
    if (v.devType != 1) { // the HKT-330 sends no AT+UART; the tester always 9600
        values << carried("lineEdit_BaudRate", v.devType == 0 ? QStringLiteral("9600") : v.baudRate, FieldRule::Text, 3)
               << carried("lineEdit_DataBit", v.dataBit, FieldRule::Text, 3)
               << carried("lineEdit_CheckBit", v.checkBit, FieldRule::Text, 3)
               << carried("lineEdit_StopBit", v.stopBit, FieldRule::Text, 3)
               << carried("lineEdit_Flow", v.flow, FieldRule::Text, 3);
    }
    values << carried("lineEdit_PackTime", v.packTime, FieldRule::Text, 4)
           << carried("lineEdit_NetPort", v.netPort, FieldRule::Port, 5)
           << carried("lineEdit_NetIP", v.netIp, FieldRule::Ipv4, 5);
    if (v.accessPoint()) {
        values << carried("lineEdit_IP_AP", v.apIp, FieldRule::Ipv4, 6)
               << carried("lineEdit_Code_AP", v.apMask, FieldRule::Ipv4, 6)
               << carried("lineEdit_WifiName_AP", v.apName, FieldRule::NetworkName, 7)
               << carried("lineEdit_Password_AP", v.apKey, FieldRule::WpaKey, 8);
    } else {
        if (v.staticStation()) {
            values << carried("lineEdit_IP_STA", v.staIp, FieldRule::Ipv4, 6)
                   << carried("lineEdit_Code_STA", v.staMask, FieldRule::Ipv4, 6)
                   << carried("lineEdit_Gateway_STA", v.staGateway, FieldRule::Ipv4, 6);
        }
        values << carried("lineEdit_WifiName_STA", v.staName, FieldRule::NetworkName, 7)
               << carried("lineEdit_Password_STA", v.staKey, FieldRule::WpaKey, 8);
    }
    return values;
}

QList<RefusedValue> refusedValues(const FormValues &values, int step)
{
    QList<RefusedValue> refused;
    for (const CarriedValue &carried : carriedValues(values)) {
        if (step != 0 && carried.step != step)
            continue;
        const QString problem = fieldProblem(carried.rule, carried.value);
        if (!problem.isEmpty())
            refused << RefusedValue{carried.field, fieldLabel(carried.field), problem};
    }
    return refused;
}

QString refusalMessage(const QList<RefusedValue> &refused)
{
    QStringList named;
    for (const RefusedValue &value : refused)
        named << value.label + value.problem;
    return QStringLiteral("参数错误：") + named.join(QStringLiteral("；"));
}
