// The configuration run: the plan's commands one answer at a time, a rejected
// command sent again after a pause, and the restart hand-over to the
// read-back. The step operations send one step of a role's and device
// variant's table, as the window calls them.

#include "conversation.h"
#include "logging.h"
#include "valuecheck.h"

#include <QDebug>

namespace {

// The plan a step operation speaks for: the role it names, and the device
// variant it names (the instrument variant covers both instrument types,
// the form's device type tells which).
RunPlan variantPlan(WifiRole role, bool w610, const FormValues &values)
{
    if (w610)
        return RunPlan(role, DeviceType::UsrW610);
    return RunPlan(role, values.devType == int(DeviceType::Hkt330) ? DeviceType::Hkt330 : DeviceType::Tester);
}

} // namespace

void Conversation::apConfigStep(int step)
{
    sendPlanStep(variantPlan(WifiRole::AccessPoint, false, form()), step);
}

void Conversation::apConfigStepW610(int step)
{
    sendPlanStep(variantPlan(WifiRole::AccessPoint, true, form()), step);
}

// Each station step is written to the debug log, the command it sent or
// nothing: sent first, as the macro evaluates nothing while its category is off.
void Conversation::staConfigStep(int step)
{
    const QString command = sendPlanStep(variantPlan(WifiRole::Station, false, form()), step);
    qCDebug(lcDialogue).noquote() << command;
}

void Conversation::staConfigStepW610(int step)
{
    const QString command = sendPlanStep(variantPlan(WifiRole::Station, true, form()), step);
    qCDebug(lcDialogue).noquote() << command;
}

void Conversation::startConfiguration()
{
    moveTo(Phase::Configuring);
    const RunPlan &plan = runPlan;
    state.wifiMode = plan.accessPoint() ? 0 : 1;
    state.devType = int(plan.device());
    // The instruments talk to their module at a fixed rate; the USR-W610
    // takes the rate the profile gives.
    if (!plan.fixedBaudRate().isEmpty())
        emit baudRateChosen(plan.fixedBaudRate());
    sendStep(plan.firstStep());
}

// Sends the run's step numbered `number` (or the plan's next one).
void Conversation::sendStep(int number)
{
    const QString command = sendPlanStep(runPlan, number);
    if (runPlan.role() == WifiRole::Station)
        qCDebug(lcDialogue).noquote() << command;
}

// Sends the command of the plan's step numbered `number`, or of its next step
// where the plan has none of that number; past the plan's last step nothing.
// A value edited since the run began is checked when its command is built:
// a value the module would not take is never sent.
QString Conversation::sendPlanStep(const RunPlan &plan, int number)
{
    const FormValues values = form();
    const PlanStep *step = number >= 1 ? plan.stepFrom(number, values) : nullptr;
    if (!step)
        return QString();
    state.configStep = step->number;
    const QList<RefusedValue> refused = refusedValues(plan, values, step->number);
    if (!refused.isEmpty()) {
        end(Outcome::BadValue, refusalMessage(refused), QString(), refused);
        return QString();
    }
    const QString command = step->command(values);
    if (step->carriesUart())
        uartSent = command.section(QLatin1Char('='), 1);
    if (step->kind == StepKind::Escape) {
        lastCommand.clear();
        sendAwaitingAnswer(command, command.toUtf8());
    } else {
        sendCommand(command);
    }
    return command;
}

void Conversation::handleConfigAnswer(const QByteArray &answer)
{
    const PlanStep *step = runPlan.stepFrom(state.configStep, form());
    if (!step)
        return;
    if (answer.contains("+ok") || answer.contains("+OK")) {
        state.errCount = 0;
        if (step->kind == StepKind::Restart) {
            restartHandOver();
            return;
        }
        if (step->kind == StepKind::Setting)
            ++settingsAccepted;
        if (step->carriesUart())
            uartGiven = uartSent; // as it went out, whatever the form holds now
        sendStep(step->number + 1);
        return;
    }
    ++state.errCount;
    if (state.errCount >= Timing::maxSendings) {
        end(Outcome::Rejected, QStringLiteral("设置失败"),
            QStringLiteral("命令 %1，模块应答 %2")
                .arg(QString::fromUtf8(lastCommand), QString::fromUtf8(answer).simplified()));
        return;
    }
    // Whatever the module says during the pause answers nothing: the command
    // goes out again and its answer is awaited afresh.
    moveTo(Phase::Resending);
    afterPause(retryTimer, pauses.retryMs, [this] {
        moveTo(Phase::Configuring);
        sendStep(state.configStep);
    });
}

// After AT+Z the module reboots. Wait it out, then the handshake again; the
// read-back starts once it is answered and the module has settled. The line
// is read all the while: a boot line is shown and left, the prompt answered.
void Conversation::restartHandOver()
{
    restartSent = true;
    moveTo(Phase::Restarting);
    emit transcriptLine(QStringLiteral("等待重启"));
    emit statusChanged(QStringLiteral("等待模块重启…"));
    afterPause(phaseTimer, pauses.restartWaitMs, [this] {
        tellModuleUart();
        if (currentPhase == Phase::Restarting) // not stopped by whoever heard it
            handshake();
    });
}
