// The configuration sequences: one AT command per step, for the access-point
// and the station role, for the instrument modules and the USR-W610. The two
// roles share the frame of the sequence; they differ in steps 2, 6, 7 and 8.
// The two module variants differ in steps 1 and 4.

#include "sequences.h"

#include "conversation.h"
#include "logging.h"
#include "valuecheck.h"

#include <QDebug>

void Conversation::apConfigStep(int step)
{
    runConfigStep(WifiRole::AccessPoint, ModuleVariant::Instrument, step);
}

void Conversation::apConfigStepW610(int step)
{
    runConfigStep(WifiRole::AccessPoint, ModuleVariant::W610, step);
}

void Conversation::staConfigStep(int step)
{
    // Sent first: the logging macro evaluates nothing while its category is off.
    const QString command = runConfigStep(WifiRole::Station, ModuleVariant::Instrument, step);
    qCDebug(lcDialogue).noquote() << command;
}

void Conversation::staConfigStepW610(int step)
{
    const QString command = runConfigStep(WifiRole::Station, ModuleVariant::W610, step);
    qCDebug(lcDialogue).noquote() << command;
}

// Sends the command of one step and returns its text (empty for a step that
// sends none).
QString Conversation::runConfigStep(WifiRole role, ModuleVariant variant, int step)
{
    FormValues values = form();
    values.rolePage = role == WifiRole::AccessPoint ? 0 : 1;
    // The HKT-330 runs its module's UART at a fixed setting: no AT+UART step.
    if (variant == ModuleVariant::Instrument && values.devType == 1 && step == 3) {
        ++state.configStep;
        step = 4;
    }
    // A field edited during the run is checked when its command is built:
    // a value the module would not take is never sent.
    const QList<RefusedValue> refused = step >= 1 && step <= 9 ? refusedValues(values, step) : QList<RefusedValue>();
    if (!refused.isEmpty()) {
        stop(Outcome::BadValue, refusalMessage(refused), QString(), refused);
        return QString();
    }
    const QString command = configCommand(role == WifiRole::AccessPoint, variant == ModuleVariant::W610, step, values);
    if (variant == ModuleVariant::W610 && step == 1) {
        // Re-entering command mode: "+++" must reach the module with no line end.
        sendAwaitingAnswer(command, command.toUtf8());
    } else {
        sendCommand(command);
    }
    if (step == 10)
        restartHandOver();
    return command;
}

QString configCommand(bool accessPoint, bool w610, int step, const FormValues &v)
{
    const QString comma = QStringLiteral(",");
    switch (step) {
    case 1:
        return w610 ? QStringLiteral("+++") : QStringLiteral("AT+E=off");
    case 2:
        return accessPoint ? QStringLiteral("AT+WMODE=AP") : QStringLiteral("AT+WMODE=STA");
    case 3:
        // Parity sits third and stop bits fourth, as the module expects.
        return QStringLiteral("AT+UART=") + v.baudRate + comma + v.dataBit + comma + v.checkBit + comma + v.stopBit
               + comma + v.flow;
    case 4:
        return (w610 ? QStringLiteral("AT+UARTFT=") : QStringLiteral("AT+UARTTE=")) + v.packTime;
    case 5:
        return QStringLiteral("AT+NETP=") + v.protocol + QStringLiteral(",SERVER,") + v.netPort + comma + v.netIp;
    case 6:
        if (accessPoint)
            return QStringLiteral("AT+LANN=") + v.apIp + comma + v.apMask;
        if (!v.staticStation())
            return QStringLiteral("AT+WANN=") + v.staType;
        return QStringLiteral("AT+WANN=") + v.staType + comma + v.staIp + comma + v.staMask + comma + v.staGateway;
    case 7:
        return accessPoint ? QStringLiteral("AT+WAP=11BGN,") + v.apName + QStringLiteral(",CH6")
                           : QStringLiteral("AT+WSSSID=") + v.staName;
    case 8:
        return (accessPoint ? QStringLiteral("AT+WAKEY=WPA2PSK,AES,") : QStringLiteral("AT+WSKEY=WPA2PSK,AES,"))
               + (accessPoint ? v.apKey : v.staKey);
    case 9:
        return QStringLiteral("AT+Z");
    default:
        return QString(); // step 10 is the restart hand-over; other steps have no command
    }
}

// After AT+Z the module reboots. Wait it out, ask for command mode again and
// read the settings back once the module has settled. The line is read all
// the while: a boot line is shown and left, the prompt answered.
void Conversation::restartHandOver()
{
    emit transcriptLine(QStringLiteral("等待重启"));
    emit statusChanged(QStringLiteral("等待模块重启…"));
    afterPause(phaseTimer, pauses.restartWaitMs, [this] {
        handshake();
        afterPause(phaseTimer, pauses.commandModeSettleMs, [this] { startCheck(); });
    });
}
