#ifndef READINGOUTPUT_H
#define READINGOUTPUT_H

#include "modulereading.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What --read prints of a module's settings: as lines, as a JSON object or
// as a settings.ini group to paste. A key shows as hiddenKey unless
// `showKeys`; a profile group leaves it out instead.
namespace ReadingOutput {

// "AP" or "STA"; empty when the role is not known.
QString roleName(const ModuleReading &reading);
// "KEY=VALUE<tab>label", one setting a line, the role (WMODE) first. Keys are
// those of settings.ini, and Addressing (DHCP or STATIC) for a station.
QStringList lines(const ModuleReading &reading, bool showKeys);
// {"WifiName": ..., ...}: the settings by key, without the role.
QJsonObject settings(const ModuleReading &reading, bool showKeys);
// "[profile]" and its keys in the order of settings.ini, then "; " notes on
// what the group cannot hold (the key without showKeys, the module's UART,
// which is not read, a custom profile's protocol, a station's addressing).
// Empty, with the reason in `error`, when the module's role is not the
// profile's.
QStringList profileGroup(const QString &profile, const ModuleReading &reading, bool showKeys, QString *error);

} // namespace ReadingOutput

#endif // READINGOUTPUT_H
