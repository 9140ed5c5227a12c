#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QSettings>
#include <memory>

// settings.ini, opened read-only in INI format and read as UTF-8, so that a
// Chinese network name arrives as written.
std::unique_ptr<QSettings> openSettingsFile(const QString &fileName);

// The text of key (in the settings' current group), or defaultValue as text
// when the key is absent. An unquoted value holding commas is read by Qt as a
// list; it comes back here as the text the file holds, commas included.
QString settingText(const QSettings &settings, const QString &key, const QVariant &defaultValue);

#endif // SETTINGSFILE_H
