#ifndef UNITVALUES_H
#define UNITVALUES_H

#include "formvalues.h"
#include "productionoptions.h"

#include <QString>
#include <QStringList>

// The device types by index, as the window's list holds them.
QStringList deviceTypeNames();
// The index or the text of a device type; -1 when there is no such type.
int deviceTypeIndex(const QString &indexOrText);

// The keys --set and a units file take: those of a settings.ini profile
// group, and Addressing (a station's DHCP or STATIC).
QStringList unitSettingKeys();

// The values one unit is configured with: the profile from the settings
// file, then each --set, then the unit's own values. False, with the reason
// in `error`, when they cannot be had: a custom profile without its group in
// a readable settings file, or without a key its run sends (the window falls
// back to the factory values; a production line must not); an unknown key; a
// key given that the run would not send (an address for a DHCP station, the
// baud rate of the tester, which always sends 9600). A value the module would
// not take is left to refusedValues().
bool unitValues(const ProductionOptions &options, const UnitLine &unit, FormValues *values, QString *error);

// "KEY=VALUE; ..." of what --set and the unit's own values gave, with a key's
// value hidden.
QString overridesText(const SettingValues &overrides);

#endif // UNITVALUES_H
