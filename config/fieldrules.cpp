/*
 * Checks a value that the form would put into an AT command against its field's rule and returns
 * the technician-facing reason the module would refuse it, or an empty string when it is good.
 * fieldProblem first applies the checks that every rule shares, then the rule's own: UTF-8 byte
 * lengths, numeric ranges through isDecimal and hasLeadingZero, or fixed choice lists through
 * oneOf.
 */
#include "fieldrules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A comma would split the value into two parameters, and CR or LF would end the command early.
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

// An unsigned decimal without sign, blanks or other characters, at most
// `max`: "12abc", "-1" and a number of twenty digits are none.
bool isDecimal(const QString &text, int max)
{
    // Capping the pattern at five digits keeps toInt from overflowing on a twenty-digit number;
    // "65536" matches the pattern and then fails the max.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    return digits.match(text).hasMatch() && text.toInt() <= max;
}

// "010": a number the module would take, but hold and read back as "10", so
// that the read-back would fail a module that took it.
bool hasLeadingZero(const QString &text)
{
    // A zero must be followed by another digit to match, so "0" alone passes: PackTime "0" is
    // good, "05" is not.
    static const QRegularExpression zeroFirst(QStringLiteral("^0[0-9]"));
    return zeroFirst.match(text).hasMatch();
}

QString oneOf(const QString &value, const QStringList &choices)
{
    if (choices.contains(value))
        return QString();
    // For Flow this gives "须为 NFC/FC 之一".
    return QStringLiteral("须为 %1 之一").arg(choices.join(QLatin1Char('/')));
}

bool isIpv4(const QString &value)
{
    const QStringList parts = value.split(QLatin1Char('.'));
    // "1.2.3" gives three parts and fails here; "1..2.3" gives an empty part, which isDecimal
    // refuses because it needs at least one digit.
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // The size check refuses "00012", which isDecimal alone would take as 12.
        if (part.size() > 3 || !isDecimal(part, 255))
            return false;
    }
    return true;
}

QString withNote(const QString &problem, const QString &note)
{
    // A good value's empty problem stays empty, so it gets no note.
    return problem.isEmpty() ? problem : problem + note;
}

} // namespace

QStringList moduleBaudRates()
{
    return {QStringLiteral("9600"), QStringLiteral("115200"), QStringLiteral("57600"), QStringLiteral("38400"),
            QStringLiteral("19200")};
}

QString fieldProblem(FieldRule rule, const QString &value)
{
    const QString problem = textProblem(value);
    if (!problem.isEmpty())
        return problem;
    // Limits count UTF-8 bytes, not characters: a Chinese character takes three bytes, so an
    // 11-character Chinese name (33 bytes) fails the 32-byte limit.
    const int utf8Bytes = value.toUtf8().size();
    switch (rule) {
    case FieldRule::Text:
        return QString();
    case FieldRule::NetworkName:
        return utf8Bytes > 32 ? QStringLiteral("不能超过32字节（UTF-8）") : QString();
    case FieldRule::WpaKey: {
        static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
        // Sixty-four non-hex characters are too long for the byte range and fail the hex pattern,
        // so they are refused.
        if (hexKey.match(value).hasMatch() || (utf8Bytes >= 8 && utf8Bytes <= 63))
            return QString();
        return QStringLiteral("须为8到63字节（UTF-8）或64位十六进制数");
    }
    case FieldRule::Ipv4:
        if (!isIpv4(value))
            return QStringLiteral("须为IPv4地址（四个0到255的数，以点分隔）");
        for (const QString &part : value.split(QLatin1Char('.'))) {
            if (hasLeadingZero(part))
                return QStringLiteral("的各数不能以0开头");
        }
        return QString();
    case FieldRule::Port:
        // isDecimal accepts 0, so the lower bound of 1 is checked here.
        if (!isDecimal(value, 65535) || value.toInt() < 1)
            return QStringLiteral("须为1到65535的数");
        return hasLeadingZero(value) ? QStringLiteral("不能以0开头") : QString();
    case FieldRule::PackTime:
        if (!isDecimal(value, 10000))
            return QStringLiteral("须为0到10000的整数（毫秒）");
        return hasLeadingZero(value) ? QStringLiteral("不能以0开头") : QString();
    case FieldRule::BaudRate:
        return oneOf(value, moduleBaudRates());
    case FieldRule::DataBits:
        return oneOf(value, {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    case FieldRule::StopBits:
        // The module takes its stop bits in this place of AT+UART.
        return withNote(oneOf(value, {QStringLiteral("1"), QStringLiteral("2")}), QStringLiteral("（模块在此处取停止位）"));
    case FieldRule::Parity:
        // ... and its parity in this one.
        return withNote(oneOf(value, {QStringLiteral("NONE"), QStringLiteral("EVEN"), QStringLiteral("ODD"),
                                      QStringLiteral("MARK"), QStringLiteral("SPACE")}),
                        QStringLiteral("（模块在此处取校验方式）"));
    case FieldRule::Flow:
        return oneOf(value, {QStringLiteral("NFC"), QStringLiteral("FC")});
    case FieldRule::Protocol:
        return oneOf(value, {QStringLiteral("TCP"), QStringLiteral("UDP")});
    case FieldRule::Addressing:
        return oneOf(value, {QStringLiteral("DHCP"), QStringLiteral("STATIC")});
    }
    // Reached only for a value outside the named rules, since every case returns.
    return QString();
}
