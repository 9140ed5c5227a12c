// The run's plan: one table of the configuration's commands and one of the
// read-back's queries, each row saying for which role and device it holds.
// Adding a module command is adding a row.

#include "runplan.h"

#include "valuecheck.h"

#include <algorithm>

namespace {

// Which roles and devices a row holds for.
enum Roles { AP = 1, STA = 2, BothRoles = AP | STA };
enum Devices { Tester = 1, Hkt330 = 2, W610 = 4, Instruments = Tester | Hkt330, AllDevices = 7 };

int roleBit(WifiRole role)
{
    return role == WifiRole::AccessPoint ? AP : STA;
}

int deviceBit(DeviceType device)
{
    switch (device) {
    case DeviceType::Tester:
        return Tester;
    case DeviceType::Hkt330:
        return Hkt330;
    case DeviceType::UsrW610:
        return W610;
    }
    return 0;
}

struct StepRow
{
    int roles;
    int devices;
    PlanStep step;
};

// The module's UART: parity sits fourth and stop bits third, as the module
// expects; the form's fields go in their widget order.
QList<PlanField> uartFields(const char *fixedBaudRate)
{
    return {{"lineEdit_BaudRate", &FormValues::baudRate, FieldRule::BaudRate, fixedBaudRate},
            {"lineEdit_DataBit", &FormValues::dataBit, FieldRule::DataBits},
            {"lineEdit_CheckBit", &FormValues::checkBit, FieldRule::StopBits},
            {"lineEdit_StopBit", &FormValues::stopBit, FieldRule::Parity},
            {"lineEdit_Flow", &FormValues::flow, FieldRule::Flow}};
}

const QList<StepRow> &stepTable()
{
    static const QList<StepRow> rows{
        {BothRoles, Instruments, {1, StepKind::EchoOff, "AT+E=off", {}}},
        // Re-entering command mode: "+++" reaches the module with no line end.
        {BothRoles, W610, {1, StepKind::Escape, "+++", {}}},
        {AP, AllDevices, {2, StepKind::Setting, "AT+WMODE=AP", {}}},
        {STA, AllDevices, {2, StepKind::Setting, "AT+WMODE=STA", {}}},
        // The HKT-330 runs its module's UART at a fixed setting: no step 3.
        {BothRoles, Tester, {3, StepKind::Setting, "AT+UART=%1,%2,%3,%4,%5", uartFields("9600")}},
        {BothRoles, W610, {3, StepKind::Setting, "AT+UART=%1,%2,%3,%4,%5", uartFields(nullptr)}},
        {BothRoles, Instruments,
         {4, StepKind::Setting, "AT+UARTTE=%1", {{"lineEdit_PackTime", &FormValues::packTime, FieldRule::PackTime}}}},
        {BothRoles, W610,
         {4, StepKind::Setting, "AT+UARTFT=%1", {{"lineEdit_PackTime", &FormValues::packTime, FieldRule::PackTime}}}},
        {BothRoles, AllDevices,
         {5, StepKind::Setting, "AT+NETP=%1,SERVER,%2,%3",
          {{"comboBox_ProtocolType", &FormValues::protocol, FieldRule::Protocol},
           {"lineEdit_NetPort", &FormValues::netPort, FieldRule::Port},
           {"lineEdit_NetIP", &FormValues::netIp, FieldRule::Ipv4}}}},
        {AP, AllDevices,
         {6, StepKind::Setting, "AT+LANN=%1,%2",
          {{"lineEdit_IP_AP", &FormValues::apIp, FieldRule::Ipv4},
           {"lineEdit_Code_AP", &FormValues::apMask, FieldRule::Ipv4}}}},
        {STA, AllDevices,
         {6, StepKind::Setting, "AT+WANN=%1", {{"comboBox_STA_type", &FormValues::staType, FieldRule::Addressing}},
          Addressing::Dhcp}},
        {STA, AllDevices,
         {6, StepKind::Setting, "AT+WANN=%1,%2,%3,%4",
          {{"comboBox_STA_type", &FormValues::staType, FieldRule::Addressing},
           {"lineEdit_IP_STA", &FormValues::staIp, FieldRule::Ipv4},
           {"lineEdit_Code_STA", &FormValues::staMask, FieldRule::Ipv4},
           {"lineEdit_Gateway_STA", &FormValues::staGateway, FieldRule::Ipv4}},
          Addressing::Static}},
        {AP, AllDevices,
         {7, StepKind::Setting, "AT+WAP=11BGN,%1,CH6",
          {{"lineEdit_WifiName_AP", &FormValues::apName, FieldRule::NetworkName}}}},
        {STA, AllDevices,
         {7, StepKind::Setting, "AT+WSSSID=%1", {{"lineEdit_WifiName_STA", &FormValues::staName, FieldRule::NetworkName}}}},
        {AP, AllDevices,
         {8, StepKind::Setting, "AT+WAKEY=WPA2PSK,AES,%1",
          {{"lineEdit_Password_AP", &FormValues::apKey, FieldRule::WpaKey}}}},
        {STA, AllDevices,
         {8, StepKind::Setting, "AT+WSKEY=WPA2PSK,AES,%1",
          {{"lineEdit_Password_STA", &FormValues::staKey, FieldRule::WpaKey}}}},
        {BothRoles, AllDevices, {9, StepKind::Restart, "AT+Z", {}}},
    };
    return rows;
}

struct QueryRow
{
    int roles;
    int checkedOn; // devices whose read-back asks it
    int readOn;    // devices whose "读取模块配置" asks it
    PlanQuery query;
};

// The key commands always send WPA2-PSK with AES: a module that holds another
// security was not given the key as sent.
QList<Comparison> keyComparisons(const char *field, QString FormValues::*source)
{
    return {{0, "认证方式", nullptr, "WPA2PSK"}, {1, "加密算法", nullptr, "AES"}, {2, field, source, nullptr, true}};
}

const QList<QueryRow> &queryTable()
{
    static const QList<QueryRow> rows{
        {BothRoles, Instruments, Instruments, {3, "AT+UARTTE", {{0, "lineEdit_PackTime", &FormValues::packTime}}}},
        {BothRoles, 0, W610, {3, "AT+UARTFT", {{0, "lineEdit_PackTime", &FormValues::packTime}}}},
        {BothRoles, Instruments, AllDevices,
         {4, "AT+NETP",
          {{0, "comboBox_ProtocolType", &FormValues::protocol},
           {1, "工作方式", nullptr, "SERVER"},
           {2, "lineEdit_NetPort", &FormValues::netPort},
           {3, "lineEdit_NetIP", &FormValues::netIp}}}},
        {AP, Instruments, AllDevices,
         {5, "AT+LANN", {{0, "lineEdit_IP_AP", &FormValues::apIp}, {1, "lineEdit_Code_AP", &FormValues::apMask}}}},
        {STA, Instruments, AllDevices,
         {5, "AT+WANN", {{0, "comboBox_STA_type", &FormValues::staType}}, Addressing::Dhcp}},
        // A static station is checked on the address it was given too.
        {STA, Instruments, AllDevices,
         {5, "AT+WANN",
          {{0, "comboBox_STA_type", &FormValues::staType},
           {1, "lineEdit_IP_STA", &FormValues::staIp},
           {2, "lineEdit_Code_STA", &FormValues::staMask},
           {3, "lineEdit_Gateway_STA", &FormValues::staGateway}},
          Addressing::Static}},
        {AP, AllDevices, AllDevices, {6, "AT+WAP", {{1, "lineEdit_WifiName_AP", &FormValues::apName}}}},
        {STA, AllDevices, AllDevices, {6, "AT+WSSSID", {{0, "lineEdit_WifiName_STA", &FormValues::staName}}}},
        {AP, AllDevices, AllDevices,
         {7, "AT+WAKEY", keyComparisons("lineEdit_Password_AP", &FormValues::apKey)}},
        {STA, AllDevices, AllDevices,
         {7, "AT+WSKEY", keyComparisons("lineEdit_Password_STA", &FormValues::staKey)}},
        // The role last: a module that kept its role also keeps the other
        // role's settings, and would pass on them. ("读取模块配置" asks the
        // role first, on its own.)
        {AP, AllDevices, 0, {8, "AT+WMODE", {{0, "工作模式", nullptr, "AP"}}}},
        {STA, AllDevices, 0, {8, "AT+WMODE", {{0, "工作模式", nullptr, "STA"}}}},
    };
    return rows;
}

Addressing addressingOf(const FormValues &values)
{
    return values.staticStation() ? Addressing::Static : Addressing::Dhcp;
}

bool fitsAddressing(Addressing row, Addressing chosen)
{
    return row == Addressing::Any || row == chosen;
}

} // namespace

bool deviceTypeFromIndex(int index, DeviceType *type)
{
    if (index < 0 || index > 2)
        return false;
    *type = DeviceType(index);
    return true;
}

WifiRole roleOfPage(int rolePage)
{
    return rolePage == 0 ? WifiRole::AccessPoint : WifiRole::Station;
}

QString PlanField::valueIn(const FormValues &values) const
{
    return fixed ? QString::fromLatin1(fixed) : values.*source;
}

QString PlanStep::command(const FormValues &values) const
{
    // One pass over the pattern: a value holding "%1" stays as it is.
    const QString text = QString::fromLatin1(pattern);
    QString built;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('%') && i + 1 < text.size() && text.at(i + 1).isDigit()) {
            const int index = text.at(i + 1).digitValue() - 1;
            if (index >= 0 && index < fields.size())
                built += fields.at(index).valueIn(values);
            ++i;
            continue;
        }
        built += text.at(i);
    }
    return built;
}

QString PlanStep::name() const
{
    return QString::fromLatin1(pattern).section(QLatin1Char('='), 0, 0);
}

bool PlanStep::carriesUart() const
{
    for (const PlanField &field : fields) {
        if (field.rule == FieldRule::BaudRate)
            return true;
    }
    return false;
}

bool PlanQuery::asksForKey() const
{
    for (const Comparison &comparison : comparisons) {
        if (comparison.key)
            return true;
    }
    return false;
}

QString PlanQuery::mismatch(const QStringList &answerFields, const FormValues &values, bool maskKeys) const
{
    // An answer that ends before the key's place may hold the key in a field
    // that is compared first: where keys are hidden, only the key is told.
    const auto keyMissing = [&answerFields](const Comparison &comparison) {
        return comparison.key && comparison.position >= answerFields.size();
    };
    const auto missingKey = std::find_if(comparisons.cbegin(), comparisons.cend(), keyMissing);
    for (const Comparison &comparison : comparisons) {
        if (maskKeys && missingKey != comparisons.cend() && &comparison != &*missingKey)
            continue;
        const QString expected =
            comparison.source ? values.*comparison.source : QString::fromLatin1(comparison.fixed);
        const bool present = comparison.position < answerFields.size();
        // A field that the answer lacks is a mismatch, not a read past its end.
        const QString actual = present ? answerFields.at(comparison.position) : QStringLiteral("（无）");
        if (present && actual == expected)
            continue;
        const QString label = fieldLabel(QString::fromUtf8(comparison.field));
        // Keys kept out of a shared log are told apart by their lengths.
        if (comparison.key && maskKeys) {
            return QStringLiteral("%1：密钥不同，设定为 %2 字节，模块为 %3")
                .arg(label)
                .arg(expected.toUtf8().size())
                .arg(present ? QStringLiteral("%1 字节").arg(actual.toUtf8().size()) : actual);
        }
        return QStringLiteral("%1：设定为 %2，模块为 %3").arg(label, expected, actual);
    }
    return QString();
}

RunPlan::RunPlan(WifiRole role, DeviceType device)
    : valid(true)
    , wifiRole(role)
    , deviceType(device)
{
}

RunPlan RunPlan::forForm(const FormValues &values)
{
    DeviceType device;
    if (!deviceTypeFromIndex(values.devType, &device))
        return RunPlan();
    return RunPlan(roleOfPage(values.rolePage), device);
}

int RunPlan::firstStep() const
{
    return deviceType == DeviceType::Hkt330 ? 1 : 2;
}

const PlanStep *RunPlan::stepFrom(int number, const FormValues &values) const
{
    if (!valid)
        return nullptr;
    const PlanStep *found = nullptr;
    for (const StepRow &row : stepTable()) {
        if (!(row.roles & roleBit(wifiRole)) || !(row.devices & deviceBit(deviceType))
            || !fitsAddressing(row.step.addressing, addressingOf(values)) || row.step.number < number)
            continue;
        if (!found || row.step.number < found->number)
            found = &row.step;
    }
    return found;
}

QList<const PlanStep *> RunPlan::runSteps(const FormValues &values) const
{
    QList<const PlanStep *> steps;
    for (const PlanStep *step = stepFrom(firstStep(), values); step; step = stepFrom(step->number + 1, values))
        steps << step;
    return steps;
}

QString RunPlan::fixedBaudRate() const
{
    switch (deviceType) {
    case DeviceType::Tester:
        return QStringLiteral("9600");
    case DeviceType::Hkt330:
        return QStringLiteral("115200");
    case DeviceType::UsrW610:
        break;
    }
    return QString();
}

QList<const PlanQuery *> RunPlan::checkQueries(const FormValues &values) const
{
    QList<const PlanQuery *> queries;
    if (!valid)
        return queries;
    for (const QueryRow &row : queryTable()) {
        if ((row.roles & roleBit(wifiRole)) && (row.checkedOn & deviceBit(deviceType))
            && fitsAddressing(row.query.addressing, addressingOf(values)))
            queries << &row.query;
    }
    return queries;
}

QList<const PlanQuery *> RunPlan::readQueries(Addressing addressing) const
{
    QList<const PlanQuery *> queries;
    if (!valid)
        return queries;
    for (const QueryRow &row : queryTable()) {
        if ((row.roles & roleBit(wifiRole)) && (row.readOn & deviceBit(deviceType))
            && fitsAddressing(row.query.addressing, addressing))
            queries << &row.query;
    }
    return queries;
}

QList<CarriedValue> RunPlan::carried(const FormValues &values, int step) const
{
    QList<CarriedValue> carried;
    for (const PlanStep *planStep : runSteps(values)) {
        if (step != 0 && planStep->number != step)
            continue;
        for (const PlanField &field : planStep->fields) {
            if (!field.fixed) // a value the device always sends is no value of the form's
                carried << CarriedValue{QString::fromLatin1(field.field), values.*field.source, field.rule,
                                        planStep->number};
        }
    }
    return carried;
}

QList<CarriedValue> carriedValues(const FormValues &values)
{
    return RunPlan::forForm(values).carried(values);
}
