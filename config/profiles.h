#ifndef PROFILES_H
#define PROFILES_H

#include "formvalues.h"

#include <QSettings>
#include <QStringList>

// The four profiles of settings.ini, by group name: defaultAP, defaultSTA,
// customAP, customSTA.
QStringList profileNames();
bool isProfileName(const QString &group);
// A factory profile locks the parameter area, sets the protocol from the file
// and always starts a station on DHCP.
bool isFactoryProfile(const QString &group);
bool isAccessPointProfile(const QString &group);

// Fills `values` from the profile's group of `settings`, or from the factory
// values where the file says nothing, and sets the role page. Fields the
// profile does not hold keep what they had.
void applyProfile(QSettings &settings, const QString &group, FormValues *values);

// The form value that a key of a profile group fills for the role (such as
// WifiName: the network name of the role); null for an unknown key, or a key
// the role has not (GateWay for an access point).
QString *profileField(FormValues *values, bool accessPoint, const QString &key);

#endif // PROFILES_H
