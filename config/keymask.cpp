#include "keymask.h"

#include "valuecheck.h"

#include <QRegularExpression>

const QString hiddenKey = QStringLiteral("********");

QString withoutKeys(QString text, const FormValues &values)
{
    static const QRegularExpression keyField(QStringLiteral("(WPA2PSK,AES,)[^\\r\\n，]*"));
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
