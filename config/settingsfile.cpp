#include "settingsfile.h"

#include <QFile>
#include <QTextStream>

std::unique_ptr<QSettings> openSettingsFile(const QString &fileName)
{
    auto settings = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    settings->setIniCodec("UTF-8"); // Qt 6 reads INI files as UTF-8 already
#endif
    return settings;
}

namespace {

// The raw text after "key=" in [group] of an INI file, up to a comment, with
// the blanks around it removed; a null string when there is no such line.
QString rawIniValue(const QString &fileName, const QString &group, const QString &key)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    in.setCodec("UTF-8");
#endif
    QString currentGroup = QStringLiteral("General");
    QString line;
    while (in.readLineInto(&line)) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            currentGroup = trimmed.mid(1, trimmed.size() - 2);
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (currentGroup != group || equals < 0 || line.left(equals).trimmed() != key)
            continue;
        QString value = line.mid(equals + 1);
        const int comment = value.indexOf(QLatin1Char(';'));
        if (comment >= 0)
            value.truncate(comment);
        return value.trimmed();
    }
    return QString();
}

} // namespace

QString settingText(const QSettings &settings, const QString &key, const QVariant &defaultValue)
{
    const QVariant value = settings.value(key, defaultValue);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    const bool isList = value.type() == QVariant::StringList;
#else
    const bool isList = value.typeId() == QMetaType::QStringList;
#endif
    if (!isList)
        return value.toString();
    const QString raw = rawIniValue(settings.fileName(), settings.group(), key);
    return raw.isNull() ? value.toStringList().join(QLatin1Char(',')) : raw;
}
