// The checks before a command goes out: every value it carries is one the
// module takes.

#include "valuecheck.h"

#include <QHash>
#include <QStringList>

// Built once, on the first call, and keyed by the form's object names.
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
    // An object name with no entry comes back unchanged, so a message still names the field, by
    // its object name.
    return labels.value(objectName, objectName);
}

QList<RefusedValue> refusedValues(const FormValues &values, int step)
{
    // Builds the plan that the form's role page and device type select, then checks it as the
    // overload below does.
    return refusedValues(RunPlan::forForm(values), values, step);
}

QList<RefusedValue> refusedValues(const RunPlan &plan, const FormValues &values, int step)
{
    QList<RefusedValue> refused;
    // Walks only what the plan says the step's command carries, in send order, so refused entries
    // keep that order; step 0 takes every command's values.
    for (const CarriedValue &carried : plan.carried(values, step)) {
        const QString problem = fieldProblem(carried.rule, carried.value);
        // fieldProblem returns empty text for a value the rule accepts; any other text words the
        // problem and is kept with the field and its label.
        if (!problem.isEmpty())
            refused << RefusedValue{carried.field, fieldLabel(carried.field), problem};
    }
    return refused;
}

QString refusalMessage(const QList<RefusedValue> &refused)
{
    QStringList named;
    // Label and problem are joined with no separator, and entries with a full-width semicolon; an
    // empty list yields only the prefix.
    for (const RefusedValue &value : refused)
        named << value.label + value.problem;
    return QStringLiteral("参数错误：") + named.join(QStringLiteral("；"));
}
