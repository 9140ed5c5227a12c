#include "runrecord.h"

QStringList RunRecord::columns()
{
    return {QStringLiteral("time"),    QStringLiteral("port"),    QStringLiteral("device"),
            QStringLiteral("profile"), QStringLiteral("role"),    QStringLiteral("network"),
            QStringLiteral("outcome"), QStringLiteral("seconds"), QStringLiteral("set"),
            QStringLiteral("detail"),  QStringLiteral("unit"),    QStringLiteral("station"),
            QStringLiteral("operator"), QStringLiteral("version")};
}

QStringList RunRecord::fields() const
{
    return {started.toString(Qt::ISODate),
            port,
            deviceType,
            profile,
            role,
            networkName,
            outcome,
            QString::number(seconds, 'f', 1),
            overrides,
            detail,
            unit,
            station,
            operatorName,
            version};
}

