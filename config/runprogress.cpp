/*
 * Tells a cut-short run's progress in one message, checking the latest stage first.
 */
#include "runprogress.h"

QString RunProgress::told() const
{
    // The query under way: three matched gives "第 4 项".
    if (checking)
        return QStringLiteral("读回第 %1 项时中断").arg(checksDone + 1);
    if (checkOnly)
        return QStringLiteral("读回开始前中断，未设置任何项");
    if (restartSent)
        return QStringLiteral("已发送 AT+Z，模块正在重启");
    if (restartUnanswered)
        return QStringLiteral("已设置 %1 项，已发送 AT+Z").arg(settingsAccepted);
    return QStringLiteral("已设置 %1 项，未重启").arg(settingsAccepted);
}
