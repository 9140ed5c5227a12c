// The read-back check: after the restart, one query per step, each answer
// compared with what the form holds.

#include "check.h"

#include "conversation.h"
#include "logging.h"
#include "sequences.h"
#include "valuecheck.h"

#include <QDebug>

void Conversation::startCheck()
{
    recvBuffer.clear();
    answerArrived();
    state.checkMode = 1;
    state.configStep = 1;
    const FormValues values = form();
    state.devType = values.devType;
    state.wifiMode = values.rolePage == 0 ? 0 : 1;
    if (values.devType == 0 || values.devType == 1) {
        state.configStep = 3;
        checkStatusStep(state.configStep);
    } else if (values.devType == 2) {
        state.configStep = 6; // the USR-W610 is checked on its network name and key only
        checkStatusStepW610(state.configStep);
    }
}

void Conversation::checkStatusStep(int step)
{
    sendCommand(statusQuery(step, form().accessPoint()));
}

void Conversation::checkStatusStepW610(int step)
{
    if (step == 6 || step == 7)
        checkStatusStep(step);
}

QString statusQuery(int step, bool accessPoint)
{
    switch (step) {
    case 3:
        return QStringLiteral("AT+UARTTE");
    case 4:
        return QStringLiteral("AT+NETP");
    case 5:
        return accessPoint ? QStringLiteral("AT+LANN") : QStringLiteral("AT+WANN");
    case 6:
        return accessPoint ? QStringLiteral("AT+WAP") : QStringLiteral("AT+WSSSID");
    case 7:
        return accessPoint ? QStringLiteral("AT+WAKEY") : QStringLiteral("AT+WSKEY");
    default:
        return QString();
    }
}

QStringList Conversation::splitReply(const QByteArray &reply)
{
    const QByteArray values = reply.mid(reply.indexOf('=') + 1); // whole when there is no "="
    QString text = QString::fromUtf8(values.constData(), values.size());
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    const QStringList fields = text.split(QLatin1Char(','));
    for (const QString &field : fields)
        qCDebug(lcDialogue).noquote() << field;
    return fields;
}

void Conversation::judgeReply(const QByteArray &answer)
{
    const FormValues values = form();
    const QString query = statusQuery(state.configStep, values.accessPoint());
    // Only a rejection at the very start counts; the check does not look for
    // "+ERR" further inside an answer.
    if (answer.startsWith("+ERR")) {
        stop(Outcome::CheckFailed, QStringLiteral("配置确认失败"),
             QStringLiteral("查询 %1，模块应答 %2").arg(query, QString::fromUtf8(answer).simplified()));
        return;
    }
    const QString mismatch =
        replyMismatch(state.configStep, values.accessPoint(), splitReply(answer), values, maskKeys);
    if (!mismatch.isEmpty()) {
        stop(Outcome::CheckFailed, QStringLiteral("配置确认失败"), QStringLiteral("查询 %1，%2").arg(query, mismatch));
        return;
    }
    ++state.configStep;
    if (values.devType == 2)
        checkStatusStepW610(state.configStep);
    else
        checkStatusStep(state.configStep);
    if (state.configStep == 8) {
        running = false;
        finish(Outcome::Passed, QStringLiteral("配置完成，确认通过"));
    }
}

// What differs between the answer to the query of `step` and the form, or
// nothing when the answer holds the form's values. The field positions are
// those of the matching set commands.
QString replyMismatch(int step, bool accessPoint, const QStringList &fields, const FormValues &v, bool maskKeys)
{
    QString mismatch;
    // A field that the answer lacks is a mismatch, not a read past its end.
    const auto field = [&fields, &mismatch](int index, const QString &objectName, const QString &expected) {
        const QString actual = index < fields.size() ? fields.at(index) : QStringLiteral("（无）");
        if (index < fields.size() && actual == expected)
            return true;
        mismatch = QStringLiteral("%1：设定为 %2，模块为 %3").arg(fieldLabel(objectName), expected, actual);
        return false;
    };
    // Keys kept out of a shared log are told apart by their lengths.
    const auto key = [&fields, &mismatch, maskKeys](const QString &objectName, const QString &expected) {
        if (!maskKeys || (fields.size() > 2 && fields.at(2) == expected))
            return;
        const QString actual = fields.size() > 2 ? QStringLiteral("%1 字节").arg(fields.at(2).toUtf8().size())
                                                 : QStringLiteral("（无）");
        mismatch = QStringLiteral("%1：密钥不同，设定为 %2 字节，模块为 %3")
                       .arg(fieldLabel(objectName))
                       .arg(expected.toUtf8().size())
                       .arg(actual);
    };
    switch (step) {
    case 3:
        field(0, QStringLiteral("lineEdit_PackTime"), v.packTime);
        break;
    case 4:
        field(0, QStringLiteral("comboBox_ProtocolType"), v.protocol)
            && field(1, QStringLiteral("工作方式"), QStringLiteral("SERVER"))
            && field(2, QStringLiteral("lineEdit_NetPort"), v.netPort)
            && field(3, QStringLiteral("lineEdit_NetIP"), v.netIp);
        break;
    case 5:
        if (accessPoint)
            field(0, QStringLiteral("lineEdit_IP_AP"), v.apIp) && field(1, QStringLiteral("lineEdit_Code_AP"), v.apMask);
        else
            field(0, QStringLiteral("comboBox_STA_type"), v.staType);
        break;
    case 6:
        if (accessPoint)
            field(1, QStringLiteral("lineEdit_WifiName_AP"), v.apName);
        else
            field(0, QStringLiteral("lineEdit_WifiName_STA"), v.staName);
        break;
    case 7: {
        const QString keyField = accessPoint ? QStringLiteral("lineEdit_Password_AP")
                                             : QStringLiteral("lineEdit_Password_STA");
        if (maskKeys)
            key(keyField, accessPoint ? v.apKey : v.staKey);
        else
            field(2, keyField, accessPoint ? v.apKey : v.staKey);
        break;
    }
    default:
        break; // past the last query there is nothing to compare
    }
    return mismatch;
}
