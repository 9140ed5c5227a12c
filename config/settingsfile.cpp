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

QChar unescaped(QChar escaped)
{
    switch (escaped.unicode()) {
    case 'n':
        return QLatin1Char('\n');
    case 'r':
        return QLatin1Char('\r');
    case 't':
        return QLatin1Char('\t');
    default:
        return escaped; // \" \\ \; \, and the like stand for themselves
    }
}

// The text of a value as the file writes it, read the way Qt reads INI
// values: a quoted stretch is taken without its quotes, and a ";" or "," in it
// is text; outside quotes a ";" starts a comment. `raw` comes without its
// leading blanks; blanks before a comment go, those between parts stay.
QString iniValueText(const QString &raw)
{
    QString text;
    bool quoted = false;
    int keptEnd = 0; // blanks after the last quoted or escaped character may go
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            keptEnd = text.size();
        } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            text += unescaped(raw.at(++i));
            keptEnd = text.size();
        } else if (c == QLatin1Char(';') && !quoted) {
            break;
        } else {
            text += c;
            if (quoted || !c.isSpace())
                keptEnd = text.size();
        }
    }
    text.truncate(keptEnd);
    return text;
}

// The text after "key=" in [group] of an INI file, as iniValueText reads it;
// a null string when there is no such line.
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
        return iniValueText(line.mid(equals + 1).trimmed());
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
