#include "keymask.h"

#include "valuecheck.h"

#include <QRegularExpression>

const QString hiddenKey = QStringLiteral("********");

namespace {
const QString keyFieldStart = QStringLiteral("WPA2PSK,AES,");
}

QString withoutKeys(QString text, const FormValues &values)
{
    static const QRegularExpression keyField(QStringLiteral("(WPA2PSK,AES,)[^\\r\\n，（]*"));
    for (const QString &key : {values.apKey, values.staKey}) {
        if (!key.isEmpty())
            text.replace(key, hiddenKey);
    }
    text.replace(keyField, QStringLiteral("\\1") + hiddenKey);
    // A key mismatch told with both keys ("…密码：设定为 x，模块为 y").
    for (const char *field : {"lineEdit_Password_AP", "lineEdit_Password_STA"}) {
        const QString told = fieldLabel(QLatin1String(field)) + QStringLiteral("：设定为 ");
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
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lineTail.clear();
            inKey = hiding = false;
            shown += c;
            continue;
        }
        if (inKey) {
            if (!hiding)
                shown += hiddenKey;
            hiding = true;
            continue;
        }
        shown += c;
        lineTail = (lineTail + c).right(keyFieldStart.size());
        inKey = lineTail == keyFieldStart;
    }
    return shown;
}
