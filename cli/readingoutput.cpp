/*
 * Turns a module reading into text: tab-labelled key=value lines, a JSON object of settings, or a
 * settings.ini profile group followed by notes. Each path names a setting through keyOf and,
 * unless showKeys is set, either shows a non-empty WifiPassword as hiddenKey (lines, settings) or
 * leaves it out with a note (profileGroup). profileGroup refuses a reading whose role page doesn't
 * match the profile's kind, and quotes values so QSettings reads them back unchanged.
 */
#include "readingoutput.h"

#include "keymask.h"
#include "profiles.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString keyName = QStringLiteral("WifiPassword");
const QString roleKey = QStringLiteral("WMODE");
const QString addressingKey = QStringLiteral("Addressing");
const QString protocolKey = QStringLiteral("Protocol");

// The keys of a profile group, in the order settings.ini holds them.
const QStringList groupKeyOrder{"WifiName", "WifiPassword", "IpAddress", "Mask",    "GateWay",
                                "BaudRate", "DataBit",      "CheckBit",  "StopBit", "Flow",
                                "PackTime", "NetPort",      "NetIP",     "Protocol"};

// The station's addressing has no key of settings.ini; the command line's
// --set calls it Addressing.
QString keyOf(const ModuleSetting &setting)
{
    if (!setting.key.isEmpty())
        return setting.key;
    if (setting.field == QLatin1String("comboBox_STA_type"))
        return addressingKey;
    // Any other setting without a key falls back to its form field name.
    return setting.field;
}

QString shownValue(const ModuleSetting &setting, bool showKeys)
{
    // An empty password is shown as empty, not masked.
    if (setting.key == keyName && !showKeys && !setting.value.isEmpty())
        return hiddenKey;
    return setting.value;
}

QString valueOf(const ModuleReading &reading, const QString &key)
{
    // The first setting with a matching name wins; a name absent from the reading gives an empty
    // string.
    for (const ModuleSetting &setting : reading.settings) {
        if (keyOf(setting) == key)
            return setting.value;
    }
    return QString();
}

// A value as QSettings reads it back unchanged: quoted, with its quotes and
// backslashes escaped, unless it is plain; a leading "@" (which QSettings
// takes for a type) doubled.
QString iniValue(const QString &value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:/+-]*$"));
    QString text = value;
    if (text.startsWith(QLatin1Char('@')))
        text.prepend(QLatin1Char('@'));
    if (plain.match(text).hasMatch())
        return text;
    // Backslashes are escaped before quotes, so the backslashes added in front of quotes are not
    // doubled.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString ReadingOutput::roleName(const ModuleReading &reading)
{
    // Page 0 is AP and page 1 is STA; any other page gives an empty name.
    switch (reading.rolePage) {
    case 0:
        return QStringLiteral("AP");
    case 1:
        return QStringLiteral("STA");
    default:
        return QString();
    }
}

QStringList ReadingOutput::lines(const ModuleReading &reading, bool showKeys)
{
    QStringList lines;
    for (const ModuleSetting &setting : reading.settings)
        lines << keyOf(setting) + QLatin1Char('=') + shownValue(setting, showKeys) + QLatin1Char('\t') + setting.label;
    return lines;
}

QJsonObject ReadingOutput::settings(const ModuleReading &reading, bool showKeys)
{
    QJsonObject object;
    for (const ModuleSetting &setting : reading.settings) {
        // WMODE is left out of the JSON object, though the plain lines keep it.
        if (setting.key != roleKey)
            object.insert(keyOf(setting), shownValue(setting, showKeys));
    }
    return object;
}

QStringList ReadingOutput::profileGroup(const QString &profile, const ModuleReading &reading, bool showKeys,
                                        QString *error)
{
    const bool accessPoint = isAccessPointProfile(profile);
    // An AP profile needs page 0 and any other profile needs page 1. On a mismatch, error is set
    // and no line is returned.
    if (reading.rolePage != (accessPoint ? 0 : 1)) {
        *error = QStringLiteral("the module is %1, and [%2] holds the settings of %3: nothing printed")
                     .arg(reading.rolePage == 0 ? QStringLiteral("an AP") : QStringLiteral("a STA"), profile,
                          accessPoint ? QStringLiteral("an AP") : QStringLiteral("a STA"));
        return {};
    }
    const bool factory = isFactoryProfile(profile);
    QStringList group{QLatin1Char('[') + profile + QLatin1Char(']')};
    QStringList notes;
    for (const QString &key : groupKeyOrder) {
        // Keys of groupKeyOrder absent from the reading are skipped, and settings not in
        // groupKeyOrder are never written.
        const auto setting = std::find_if(reading.settings.cbegin(), reading.settings.cend(),
                                          [&key](const ModuleSetting &s) { return keyOf(s) == key; });
        if (setting == reading.settings.cend())
            continue;
        if (key == keyName && !showKeys) {
            notes << QStringLiteral("; WifiPassword left out: --show-keys prints the module's key here");
            continue;
        }
        // A custom profile takes its protocol from the form, TCP unless changed.
        if (key == protocolKey && !factory) {
            // TCP matches the form's default, so only another protocol earns a note.
            if (setting->value != QLatin1String("TCP"))
                notes << QStringLiteral("; The module's protocol is %1: a custom profile holds none (the form's "
                                        "protocol box, or --set Protocol=%1)")
                             .arg(setting->value);
            continue;
        }
        group << key + QLatin1Char('=') + iniValue(setting->value);
    }
    // Only station profiles check the addressing, since only they read the Addressing value.
    if (!accessPoint && valueOf(reading, addressingKey) == QLatin1String("STATIC"))
        notes << (factory ? QStringLiteral("; The module has a static address: [%1] always sets DHCP").arg(profile)
                          : QStringLiteral("; The module has a static address: settings.ini keeps no addressing "
                                           "(STATIC in the form, or --set Addressing=STATIC)"));
    notes << QStringLiteral("; Not read from the module: BaudRate, DataBit, CheckBit, StopBit, Flow (its UART)%1")
                 .arg(factory ? QStringLiteral("; the factory values stand in") : QStringLiteral("; add them"));
    // The notes come after every key line, each starting with ";", which QSettings reads as a
    // comment.
    return group + notes;
}
