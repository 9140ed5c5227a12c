// The read-back: after the restart, one query per setting of the plan, each
// answer compared with what the form holds; and "读取模块配置", which asks
// the module's role and every setting it keeps for it, changing nothing.

#include "conversation.h"
#include "logging.h"
#include "profiles.h"
#include "valuecheck.h"

#include <QDebug>

namespace {

// A check step operation speaks for the role the form shows and its variant.
RunPlan checkVariantPlan(const FormValues &values, bool w610)
{
    const WifiRole role = roleOfPage(values.rolePage);
    if (w610)
        return RunPlan(role, DeviceType::UsrW610);
    return RunPlan(role, values.devType == int(DeviceType::Hkt330) ? DeviceType::Hkt330 : DeviceType::Tester);
}

const PlanQuery *queryNumbered(const QList<const PlanQuery *> &queries, int number)
{
    for (const PlanQuery *query : queries) {
        if (query->number == number)
            return query;
    }
    return nullptr;
}

// The settings.ini key that fills a form field, for a profile to paste.
QString settingsKeyOf(const Comparison &comparison, bool accessPoint)
{
    static const QStringList keys{QStringLiteral("WifiName"), QStringLiteral("WifiPassword"),
                                  QStringLiteral("IpAddress"), QStringLiteral("Mask"),
                                  QStringLiteral("GateWay"),  QStringLiteral("PackTime"),
                                  QStringLiteral("NetPort"),  QStringLiteral("NetIP")};
    FormValues probe;
    for (const QString &key : keys) {
        if (profileField(&probe, accessPoint, key) == &(probe.*comparison.source))
            return key;
    }
    if (comparison.source == &FormValues::protocol)
        return QStringLiteral("Protocol");
    return QString();
}

} // namespace

void Conversation::checkStatusStep(int step)
{
    const RunPlan plan = checkVariantPlan(form(), false);
    if (const PlanQuery *query = queryNumbered(plan.checkQueries(form()), step))
        sendQuery(*query);
}

void Conversation::checkStatusStepW610(int step)
{
    const RunPlan plan = checkVariantPlan(form(), true);
    if (const PlanQuery *query = queryNumbered(plan.checkQueries(form()), step))
        sendQuery(*query);
}

void Conversation::startCheck()
{
    moveTo(Phase::Checking);
    state.wifiMode = runPlan.accessPoint() ? 0 : 1;
    state.devType = int(runPlan.device());
    queries = runPlan.checkQueries(form());
    checksDone = 0;
    if (queries.isEmpty()) {
        end(Outcome::Passed, QStringLiteral("配置完成，确认通过"));
        return;
    }
    sendQuery(*queries.first());
}

void Conversation::sendQuery(const PlanQuery &query)
{
    state.configStep = query.number;
    queryInFlight = &query;
    sendCommand(QString::fromLatin1(query.query));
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

void Conversation::handleCheckAnswer(const QByteArray &answer)
{
    const PlanQuery *query = queryInFlight;
    if (!query)
        return;
    // Only a rejection at the very start counts; the check does not look for
    // "+ERR" further inside an answer.
    if (answer.startsWith("+ERR")) {
        end(Outcome::CheckFailed, QStringLiteral("配置确认失败"),
            QStringLiteral("查询 %1，模块应答 %2").arg(QLatin1String(query->query), QString::fromUtf8(answer).simplified()));
        return;
    }
    const QString mismatch = query->mismatch(splitReply(answer), form(), maskKeys);
    if (!mismatch.isEmpty()) {
        end(Outcome::CheckFailed, QStringLiteral("配置确认失败"),
            QStringLiteral("查询 %1，%2").arg(QLatin1String(query->query), mismatch));
        return;
    }
    ++checksDone;
    const int next = queries.indexOf(query) + 1;
    if (next < queries.size()) {
        sendQuery(*queries.at(next));
        return;
    }
    state.configStep = query->number + 1; // past the last query: the check passed
    end(Outcome::Passed, QStringLiteral("配置完成，确认通过"));
}

// The role first: its answer decides which settings are read.
void Conversation::startReading()
{
    moveTo(Phase::Reading);
    queries.clear();
    queryInFlight = nullptr;
    state.configStep = 2;
    sendCommand(QStringLiteral("AT+WMODE"));
}

void Conversation::handleReadAnswer(const QByteArray &answer)
{
    const QStringList fields = splitReply(answer);
    if (!queryInFlight) { // the role
        const QString mode = fields.value(0).trimmed();
        if (answer.startsWith("+ERR") || (mode != QLatin1String("AP") && mode != QLatin1String("STA"))) {
            end(Outcome::CheckFailed, QStringLiteral("读取失败"),
                QStringLiteral("查询 AT+WMODE，模块应答 %1").arg(withoutKeys(QString::fromUtf8(answer).simplified())));
            return;
        }
        const WifiRole role = mode == QLatin1String("AP") ? WifiRole::AccessPoint : WifiRole::Station;
        runPlan = RunPlan(role, runPlan.isEmpty() ? DeviceType::Tester : runPlan.device());
        reading.rolePage = role == WifiRole::AccessPoint ? 0 : 1;
        reading.settings << ModuleSetting{QStringLiteral("WMODE"), QString(), QStringLiteral("工作模式"), mode};
        // A station's address is read whole; a DHCP station's is left out.
        queries = runPlan.readQueries(Addressing::Static);
        sendQuery(*queries.first());
        return;
    }
    const PlanQuery *query = queryInFlight;
    const bool rejected = answer.startsWith("+ERR");
    const bool dhcpStation = QLatin1String(query->query) == QLatin1String("AT+WANN")
                             && fields.value(0) != QLatin1String("STATIC");
    for (const Comparison &comparison : query->comparisons) {
        if (!comparison.source || (dhcpStation && comparison.position > 0))
            continue;
        const QString field = QString::fromLatin1(comparison.field);
        reading.settings << ModuleSetting{settingsKeyOf(comparison, runPlan.accessPoint()), field,
                                          fieldLabel(field),
                                          rejected ? QString() : fields.value(comparison.position)};
    }
    const int next = queries.indexOf(query) + 1;
    if (next < queries.size()) {
        sendQuery(*queries.at(next));
        return;
    }
    emit moduleRead(reading);
    end(Outcome::Passed, QStringLiteral("模块配置已读取"));
}
