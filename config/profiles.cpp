// The four profiles: groups of settings.ini that fill the parameter form, or
// the factory values where the file says nothing.

#include "profiles.h"

#include "settingsfile.h"

#include <QHash>

namespace {

// One profile's group, role, factory flag, and the name and key used when the file gives none.
struct ProfileDefaults
{
    const char *group;
    bool accessPoint;
    bool factory;
    const char *name;
    const char *key;
};

// Group names must differ: profileNamed returns the first match. The order here is profileNames'
// order.
const ProfileDefaults profiles[] = {
    {"defaultAP", true, true, "LPAK-3530", "WQZR5173"},
    {"defaultSTA", false, true, "lotn", "pqvh2946"},
    {"customAP", true, false, "lotn", "pqvh2946"},
    {"customSTA", false, false, "lotn", "pqvh2946"},
};

// Null for an unknown group, which the callers treat as not a profile or, in applyProfile, as
// nothing to do.
const ProfileDefaults *profileNamed(const QString &group)
{
    for (const ProfileDefaults &profile : profiles) {
        if (group == QLatin1String(profile.group))
            return &profile;
    }
    return nullptr;
}

} // namespace

QStringList profileNames()
{
    QStringList names;
    for (const ProfileDefaults &profile : profiles)
        names << QString::fromLatin1(profile.group);
    return names;
}

bool isProfileName(const QString &group)
{
    return profileNamed(group) != nullptr;
}

bool isFactoryProfile(const QString &group)
{
    const ProfileDefaults *profile = profileNamed(group);
    return profile && profile->factory;
}

bool isAccessPointProfile(const QString &group)
{
    const ProfileDefaults *profile = profileNamed(group);
    return profile && profile->accessPoint;
}

QString *profileField(FormValues *v, bool accessPoint, const QString &key)
{
    // Rebuilt on each call, holding pointers into *v; GateWay maps to null for an access point, so
    // that key is skipped.
    const QHash<QString, QString *> fields{
        {QStringLiteral("WifiName"), accessPoint ? &v->apName : &v->staName},
        {QStringLiteral("WifiPassword"), accessPoint ? &v->apKey : &v->staKey},
        {QStringLiteral("IpAddress"), accessPoint ? &v->apIp : &v->staIp},
        {QStringLiteral("Mask"), accessPoint ? &v->apMask : &v->staMask},
        {QStringLiteral("GateWay"), accessPoint ? nullptr : &v->staGateway},
        {QStringLiteral("BaudRate"), &v->baudRate},
        {QStringLiteral("DataBit"), &v->dataBit},
        {QStringLiteral("CheckBit"), &v->checkBit},
        {QStringLiteral("StopBit"), &v->stopBit},
        {QStringLiteral("Flow"), &v->flow},
        {QStringLiteral("PackTime"), &v->packTime},
        {QStringLiteral("NetPort"), &v->netPort},
        {QStringLiteral("NetIP"), &v->netIp},
    };
    return fields.value(key, nullptr);
}

void applyProfile(QSettings &settings, const QString &group, FormValues *values)
{
    const ProfileDefaults *profile = profileNamed(group);
    if (!profile)
        return;
    values->rolePage = profile->accessPoint ? 0 : 1;

    // Re-reads the file before the group is opened.
    settings.sync(); // take up edits made to the file since the last press
    settings.beginGroup(group);
    // A factory station is always set to DHCP; a custom profile leaves staType as it was.
    if (profile->factory && !profile->accessPoint)
        values->staType = QStringLiteral("DHCP");

    // Fallbacks for keys the group lacks; only the name and key differ between profiles.
    const QList<std::pair<const char *, QVariant>> keys{
        {"WifiName", profile->name},
        {"WifiPassword", profile->key},
        {"IpAddress", "10.10.100.254"},
        {"Mask", "255.255.255.0"},
        {"GateWay", "255.255.255.0"},
        {"BaudRate", 9600},
        {"DataBit", 8},
        {"CheckBit", 1},
        {"StopBit", "NONE"},
        {"Flow", "NFC"},
        {"PackTime", 20},
        {"NetPort", 8899},
        {"NetIP", "10.10.100.254"},
    };
    for (const auto &[key, defaultValue] : keys) {
        const QString name = QString::fromLatin1(key);
        // A null field is skipped, so an access-point profile leaves staGateway untouched.
        if (QString *field = profileField(values, profile->accessPoint, name))
            *field = settingText(settings, name, defaultValue);
    }
    if (profile->factory) {
        // Text containing "TCP" gives TCP; anything else, such as "UDP", gives UDP. Custom
        // profiles keep the form's protocol.
        const bool tcp = settingText(settings, QStringLiteral("Protocol"), "TCP").contains(QLatin1String("TCP"));
        values->protocol = tcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
    }
    // Pairs with beginGroup; the early return comes before it, so no group stays open.
    settings.endGroup();
}
