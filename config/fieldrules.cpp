#include "fieldrules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

QString textProblem(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("不能为空");
    if (value.contains(QLatin1Char(',')))
        return QStringLiteral("不能含逗号");
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        return QStringLiteral("不能含换行");
    return QString();
}

bool isDecimal(const QString &text, int max)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    return digits.match(text).hasMatch() && text.toInt() <= max;
}

bool isIpv4(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.size() > 3 || !isDecimal(part, 255))
            return false;
    }
    return true;
}

} // namespace

QString fieldProblem(FieldRule rule, const QString &value)
{
    const QString problem = textProblem(value);
    if (!problem.isEmpty())
        return problem;
    const int utf8Bytes = value.toUtf8().size();
    switch (rule) {
    case FieldRule::Text:
        return QString();
    case FieldRule::NetworkName:
        return utf8Bytes > 32 ? QStringLiteral("不能超过32字节（UTF-8）") : QString();
    case FieldRule::WpaKey: {
        static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        if (hexKey.match(value).hasMatch() || (utf8Bytes >= 8 && utf8Bytes <= 63))
            return QString();
        return QStringLiteral("须为8到63字节（UTF-8）或64位十六进制数");
    }
    case FieldRule::Ipv4:
        return isIpv4(value) ? QString() : QStringLiteral("须为IPv4地址（四个0到255的数，以点分隔）");
    case FieldRule::Port:
        return isDecimal(value, 65535) && value.toInt() >= 1 ? QString() : QStringLiteral("须为1到65535的数");
    }
    return QString();
}
