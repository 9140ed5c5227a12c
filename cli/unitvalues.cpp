#include "unitvalues.h"

#include "productionoptions.h"
#include "keymask.h"
#include "profiles.h"
#include "settingsfile.h"
#include "valuecheck.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString keyName = QStringLiteral("WifiPassword");

// A custom profile is the line's own network: without its group the run
// would configure the factory values.
bool customGroupPresent(const QString &fileName, QSettings &settings, const QString &profile, QString *error)
{
    const QFileInfo file(fileName);
    if (!file.isFile() || !file.isReadable()) {
        *error = QStringLiteral("No settings file %1 for the custom profile %2")
                     .arg(file.absoluteFilePath(), profile);
        return false;
    }
    if (settings.status() != QSettings::NoError || !settings.childGroups().contains(profile)) {
        *error = QStringLiteral("no [%1] group in %2").arg(profile, file.absoluteFilePath());
        return false;
    }
    return true;
}

bool applyOverride(const QString &key, const QString &value, FormValues *values, QString *error)
{
    if (key == QLatin1String("Protocol")) {
        if (value != QLatin1String("TCP") && value != QLatin1String("UDP")) {
            *error = QStringLiteral("--set Protocol takes TCP or UDP, not %1").arg(value);
            return false;
        }
        values->protocol = value;
        return true;
    }
    QString *field = profileField(values, values->accessPoint(), key);
    if (!field) {
        *error = QStringLiteral("--set: no key %1 in a %2 profile").arg(key, values->accessPoint() ? "AP" : "STA");
        return false;
    }
    *field = value;
    return true;
}

} // namespace

QStringList deviceTypeNames()
{
    return {QStringLiteral("环境参数测试仪"), QStringLiteral("HKT-330"), QStringLiteral("USR-W610")};
}

int deviceTypeIndex(const QString &indexOrText)
{
    bool isNumber = false;
    const int number = indexOrText.toInt(&isNumber);
    const int index = isNumber ? number : deviceTypeNames().indexOf(indexOrText);
    return index >= 0 && index < deviceTypeNames().size() ? index : -1;
}

bool unitValues(const ProductionOptions &options, FormValues *values, QString *error)
{
    values->devType = deviceTypeIndex(options.device);
    // The form as the window starts it: TCP, a station on DHCP.
    values->protocol = QStringLiteral("TCP");
    values->staType = QStringLiteral("DHCP");
    const auto settings = openSettingsFile(options.settingsFile);
    if (!isFactoryProfile(options.profile)
        && !customGroupPresent(options.settingsFile, *settings, options.profile, error))
        return false;
    applyProfile(*settings, options.profile, values);
    for (const auto &[key, value] : options.overrides) {
        if (!applyOverride(key, value, values, error))
            return false;
    }
    return true;
}

QString overridesText(const QList<QPair<QString, QString>> &overrides)
{
    QStringList parts;
    for (const auto &[key, value] : overrides)
        parts << key + QLatin1Char('=') + (key == keyName ? hiddenKey : value);
    return parts.join(QStringLiteral("; "));
}

