/*
 * Hides Wi-Fi keys in text others will read. withoutKeys masks a finished text at once: the form's
 * own keys, the key field of any key command, and a key mismatch that names both keys.
 * KeyFieldMask masks text that arrives in pieces, keeping its line state between apply calls.
 * Before an answer to a key query arrives, setKeyAnswerExpected must be set so that the answer's
 * fields are treated as possible keys. Each line end resets the line state.
 */
#include "keymask.h"

#include "valuecheck.h"

#include <QRegularExpression>

const QString hiddenKey = QStringLiteral("********");

namespace {
const QStringList keyCommands{QStringLiteral("AT+WAKEY="), QStringLiteral("AT+WSKEY=")};
const QStringList keyAnswers{QStringLiteral("+ok="), QStringLiteral("+OK=")};
// lineTail keeps this many characters, so either command start is found when its last character
// arrives.
constexpr int longestStart = 9; // "AT+WSKEY="

bool endsWithAny(const QString &text, const QStringList &starts)
{
    for (const QString &start : starts) {
        if (text.endsWith(start))
            return true;
    }
    return false;
}
} // namespace

QString withoutKeys(QString text, const FormValues &values)
{
    // Group 1 keeps the command and its first two fields; the rest, up to a line end, a full-width
    // comma or parenthesis, becomes hiddenKey, e.g. "AT+WSKEY=WPA2PSK,AES,abc，ok" gives
    // "AT+WSKEY=WPA2PSK,AES,********，ok".
    static const QRegularExpression keyField(QStringLiteral("(AT\\+W[AS]KEY=[^,\\r\\n]*,[^,\\r\\n]*,)[^\\r\\n，（]*"));
    for (const QString &key : {values.apKey, values.staKey}) {
        if (!key.isEmpty())
            text.replace(key, hiddenKey);
    }
    text.replace(keyField, QStringLiteral("\\1") + hiddenKey);
    // A key mismatch told with both keys ("…密码：设定为 x，模块为 y").
    for (const char *field : {"lineEdit_Password_AP", "lineEdit_Password_STA"}) {
        const QString told = fieldLabel(QLatin1String(field)) + QStringLiteral("：设定为 ");
        // Everything from the label to the end of text is replaced, so text after the mismatch is
        // dropped too.
        const int at = text.indexOf(told);
        if (at >= 0)
            text = text.left(at) + fieldLabel(QLatin1String(field)) + QStringLiteral("：密钥不同");
    }
    return text;
}

QString KeyFieldMask::apply(const QString &piece)
{
    QString shown;
    bool hiding = false; // a run of hidden characters in this piece shows once
    for (const QChar c : piece) {
        // A field still held at the line end was the answer's last field, so it may be the key and
        // is shown as hiddenKey.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (!heldField.isEmpty() && !hiding)
                shown += hiddenKey;
            heldField.clear();
            lineTail.clear();
            keyLine = answerLine = inKey = hiding = false;
            commas = 0;
            shown += c;
            continue;
        }
        // Each key character is swallowed; hiddenKey shows once per piece, so a key split across
        // pieces shows it once in each.
        if (inKey) {
            if (!hiding)
                shown += hiddenKey;
            hiding = true;
            continue;
        }
        if (keyLine && answerLine && c != QLatin1Char(',')) {
            heldField += c; // shown once its comma comes: a field the line ends on may be the key
            continue;
        }
        shown += heldField + c;
        heldField.clear();
        if (keyLine) {
            // The second comma after the "=" starts the key, e.g. after "AT+WSKEY=WPA2PSK,AES,".
            inKey = c == QLatin1Char(',') && ++commas == 2;
            continue;
        }
        // The tail only grows before a key line's "=" is found.
        lineTail = (lineTail + c).right(longestStart);
        answerLine = keyAnswerExpected && endsWithAny(lineTail, keyAnswers);
        keyLine = answerLine || endsWithAny(lineTail, keyCommands);
    }
    return shown;
}
