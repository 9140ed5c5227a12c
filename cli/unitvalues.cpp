/*
 * Builds the form values for one unit of a production run. It starts from the device type and the
 * window's defaults, then applies the profile from the settings file, then the --set overrides,
 * then the unit's own cells; applyValue checks each of these. Once all are applied, every given
 * key must change what the run carries: runSends tells this by altering a copy and comparing
 * carriedFields. A custom profile must also have its group, and every key the run sends must come
 * from that group or from the given keys. The file also maps device type names to indices, lists
 * the keys a units file may name and writes overrides as text with the key hidden.
 */
#include "unitvalues.h"

#include "keymask.h"
#include "profiles.h"
#include "settingsfile.h"
#include "valuecheck.h"

#include <QFileInfo>

namespace {

const QString keyName = QStringLiteral("WifiPassword");
const QString protocolKey = QStringLiteral("Protocol");
const QString addressingKey = QStringLiteral("Addressing");

// The keys of a profile group that fill a field of the form.
const QStringList profileKeys{"WifiName", "WifiPassword", "IpAddress", "Mask",     "GateWay", "BaudRate", "DataBit",
                              "CheckBit", "StopBit",      "Flow",      "PackTime", "NetPort", "NetIP"};

// The form value a key fills for the unit's role; null for an unknown key
// or one the role has not.
QString *unitField(FormValues *values, const QString &key)
{
    // Protocol and Addressing are not looked up through profileField, and Addressing fills a field
    // only for a station.
    if (key == protocolKey)
        return &values->protocol;
    if (key == addressingKey)
        return values->accessPoint() ? nullptr : &values->staType;
    // Any other key is looked up through profileField for the unit's role, AP or station.
    return profileField(values, values->accessPoint(), key);
}

QString roleName(const FormValues &values)
{
    return values.accessPoint() ? QStringLiteral("AP") : QStringLiteral("STA");
}

bool applyValue(const QString &source, const QString &key, const QString &value, FormValues *values, QString *error)
{
    QString *field = unitField(values, key);
    if (!field) {
        *error = QStringLiteral("%1: no key %2 in a %3 profile").arg(source, key, roleName(*values));
        return false;
    }
    // For example, --set Protocol=SCTP fails with "--set Protocol takes TCP or UDP, not SCTP".
    const auto oneOf = [&](const QStringList &allowed) {
        if (allowed.contains(value))
            return true;
        *error = QStringLiteral("%1 %2 takes %3, not %4").arg(source, key, allowed.join(QStringLiteral(" or ")), value);
        return false;
    };
    if (key == protocolKey && !oneOf({QStringLiteral("TCP"), QStringLiteral("UDP")}))
        return false;
    if (key == addressingKey && !oneOf({QStringLiteral("DHCP"), QStringLiteral("STATIC")}))
        return false;
    *field = value;
    return true;
}

QList<QPair<QString, QString>> carriedFields(const FormValues &values)
{
    QList<QPair<QString, QString>> fields;
    for (const CarriedValue &carried : carriedValues(values))
        fields << qMakePair(carried.field, carried.value);
    return fields;
}

// A key's value goes out when changing it changes what the run carries. The
// protocol rides in the socket's command, with the port.
bool runSends(const FormValues &values, const QString &key)
{
    if (key == protocolKey)
        return runSends(values, QStringLiteral("NetPort"));
    // Works on a copy. The key's value is changed to one that surely differs: Addressing flips
    // between DHCP and STATIC, and any other value gets one character appended. Then the carried
    // (field, value) pairs of both copies are compared in order.
    FormValues changed = values;
    QString *field = unitField(&changed, key);
    if (!field)
        return false;
    *field = key == addressingKey ? (values.staticStation() ? QStringLiteral("DHCP") : QStringLiteral("STATIC"))
                                  : *field + QStringLiteral("\x01");
    return carriedFields(changed) != carriedFields(values);
}

// A custom profile is the line's own network: without its group the run
// would configure the factory values.
bool customGroupPresent(const QString &fileName, QSettings &settings, const QString &profile, QString *error)
{
    // The file is checked before the group, so a missing or unreadable file is reported as such
    // and not as a missing group.
    const QFileInfo file(fileName);
    if (!file.isFile() || !file.isReadable()) {
        *error = QStringLiteral("No settings file %1 for the custom profile %2")
                     .arg(file.absoluteFilePath(), profile);
        return false;
    }
    // A read error in the settings file is reported as a missing group too.
    if (settings.status() != QSettings::NoError || !settings.childGroups().contains(profile)) {
        *error = QStringLiteral("no [%1] group in %2").arg(profile, file.absoluteFilePath());
        return false;
    }
    return true;
}

// ... and every key the run sends comes from it (or from --set, the units
// file): a missing one would go out with its factory value.
bool customGroupComplete(const ProductionOptions &options, QSettings &settings, const FormValues &values,
                         const QStringList &given, QString *error)
{
    settings.beginGroup(options.profile);
    QStringList missing;
    for (const QString &key : profileKeys) {
        // A key counts as missing only when it was not given, is not in the group and the run
        // sends it. Keys the run does not send may be absent.
        if (!given.contains(key) && !settings.contains(key) && runSends(values, key))
            missing << key;
    }
    settings.endGroup();
    if (missing.isEmpty())
        return true;
    *error = QStringLiteral("[%1] in %2 has no %3, which the run sends (give it there, with --set or in --units)")
                 .arg(options.profile, QFileInfo(options.settingsFile).absoluteFilePath(),
                      missing.join(QStringLiteral(", ")));
    return false;
}

} // namespace

QStringList deviceTypeNames()
{
    // The position in this list is the device type's index: 0, 1 or 2.
    return {QStringLiteral("环境参数测试仪"), QStringLiteral("HKT-330"), QStringLiteral("USR-W610")};
}

int deviceTypeIndex(const QString &indexOrText)
{
    bool isNumber = false;
    const int number = indexOrText.toInt(&isNumber);
    // A number is taken as an index, and any other text as a name. "1" and "HKT-330" both give 1,
    // while "5" or an unknown name gives -1.
    const int index = isNumber ? number : deviceTypeNames().indexOf(indexOrText);
    return index >= 0 && index < deviceTypeNames().size() ? index : -1;
}

QStringList unitSettingKeys()
{
    // The columns a units file may have besides port and unit.
    return profileKeys + QStringList{protocolKey, addressingKey};
}

bool unitValues(const ProductionOptions &options, const UnitLine &unit, FormValues *values, QString *error)
{
    values->devType = deviceTypeIndex(options.device);
    // The form as the window starts it: TCP, a station on DHCP.
    values->protocol = QStringLiteral("TCP");
    values->staType = QStringLiteral("DHCP");
    const auto settings = openSettingsFile(options.settingsFile);
    const bool custom = !isFactoryProfile(options.profile);
    if (custom && !customGroupPresent(options.settingsFile, *settings, options.profile, error))
        return false;
    // Later sources override earlier ones. A WifiName in the profile, in --set and in the unit's
    // cell ends up as the cell's value.
    applyProfile(*settings, options.profile, values);
    const QString unitSource = QStringLiteral("%1 in %2").arg(unit.port, options.unitsFile);
    QStringList given;
    for (const auto &[key, value] : options.overrides) {
        if (!applyValue(QStringLiteral("--set"), key, value, values, error))
            return false;
        // given keeps keys in the order applied, --set first and then the unit's cells, duplicates
        // included. Its index therefore tells the source at the check below.
        given << key;
    }
    for (const auto &[key, value] : unit.values) {
        if (!applyValue(unitSource, key, value, values, error))
            return false;
        given << key;
    }
    // Only now, with the addressing chosen, is it known what the run sends.
    for (int i = 0; i < given.size(); ++i) {
        const QString &key = given.at(i);
        if (runSends(*values, key))
            continue;
        // Entries before options.overrides.size() came from --set, the rest from the unit's line.
        const QString source = i < options.overrides.size() ? QStringLiteral("--set") : unitSource;
        const QString run = values->accessPoint()      ? QStringLiteral("an AP")
                            : values->staticStation() ? QStringLiteral("a static STA")
                                                      : QStringLiteral("a DHCP STA");
        *error = QStringLiteral("%1 %2: %3 run on device type %4 does not send it")
                     .arg(source, key, run, deviceTypeNames().value(values->devType));
        return false;
    }
    // Factory profiles skip the completeness check, because the profile supplies all of their
    // values.
    return !custom || customGroupComplete(options, *settings, *values, given, error);
}

QString overridesText(const SettingValues &overrides)
{
    QStringList parts;
    for (const auto &[key, value] : overrides)
        parts << key + QLatin1Char('=') + (key == keyName ? hiddenKey : value);
    return parts.join(QStringLiteral("; "));
}
