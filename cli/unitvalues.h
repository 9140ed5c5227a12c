#ifndef UNITVALUES_H
#define UNITVALUES_H

#include "formvalues.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct ProductionOptions;

// The device types by index, as the window's list holds them.
QStringList deviceTypeNames();
// The index or the text of a device type; -1 when there is no such type.
int deviceTypeIndex(const QString &indexOrText);

// The values one unit is configured with: the profile from the settings
// file, then each --set. A custom profile needs its group in a readable
// settings file (the window falls back to the factory values; a production
// line must not). False, with the reason in `error`, when the values cannot
// be had; a value the module would not take is left to the conversation.
bool unitValues(const ProductionOptions &options, FormValues *values, QString *error);

// "KEY=VALUE; ..." of the --set overrides, with a key's value hidden.
QString overridesText(const QList<QPair<QString, QString>> &overrides);

#endif // UNITVALUES_H
