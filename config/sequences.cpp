// MainWindow's configuration sequences: one AT command per step, for the
// access-point and the station role, for the instrument modules and the
// USR-W610. The two roles share the frame of the sequence; they differ in
// steps 2, 6, 7 and 8. The two module variants differ in steps 1 and 4.

#include "mainwindow.h"

#include "mainwindowform.h"
#include "timing.h"

#include "logging.h"

#include <QDebug>
#include <QTimer>

void MainWindow::apConfigStep(int step)
{
    runConfigStep(WifiRole::AccessPoint, ModuleVariant::Instrument, step);
}

void MainWindow::apConfigStepW610(int step)
{
    runConfigStep(WifiRole::AccessPoint, ModuleVariant::W610, step);
}

void MainWindow::staConfigStep(int step)
{
    // Sent first: the logging macro evaluates nothing while its category is off.
    const QString command = runConfigStep(WifiRole::Station, ModuleVariant::Instrument, step);
    qCDebug(lcDialogue).noquote() << command;
}

void MainWindow::staConfigStepW610(int step)
{
    // Sent first: the logging macro evaluates nothing while its category is off.
    const QString command = runConfigStep(WifiRole::Station, ModuleVariant::W610, step);
    qCDebug(lcDialogue).noquote() << command;
}

// Sends the command of one step and returns its text (empty for a step that
// sends none).
QString MainWindow::runConfigStep(WifiRole role, ModuleVariant variant, int step)
{
    // The HKT-330 runs its module's UART at a fixed setting: no AT+UART step.
    if (variant == ModuleVariant::Instrument && devType == 1 && step == 3) {
        ++configStep;
        step = 4;
    }
    const QString command = configCommand(role, variant, step);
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

QString MainWindow::configCommand(WifiRole role, ModuleVariant variant, int step) const
{
    const bool accessPoint = role == WifiRole::AccessPoint;
    const bool w610 = variant == ModuleVariant::W610;
    const QString comma = QStringLiteral(",");
    switch (step) {
    case 1:
        return w610 ? QStringLiteral("+++") : QStringLiteral("AT+E=off");
    case 2:
        return accessPoint ? QStringLiteral("AT+WMODE=AP") : QStringLiteral("AT+WMODE=STA");
    case 3:
        // Parity sits third and stop bits fourth, as the module expects.
        return QStringLiteral("AT+UART=") + form->lineEdit_BaudRate->text() + comma + form->lineEdit_DataBit->text()
               + comma + form->lineEdit_CheckBit->text() + comma + form->lineEdit_StopBit->text() + comma
               + form->lineEdit_Flow->text();
    case 4:
        return (w610 ? QStringLiteral("AT+UARTFT=") : QStringLiteral("AT+UARTTE=")) + form->lineEdit_PackTime->text();
    case 5:
        return QStringLiteral("AT+NETP=") + form->comboBox_ProtocolType->currentText() + QStringLiteral(",SERVER,")
               + form->lineEdit_NetPort->text() + comma + form->lineEdit_NetIP->text();
    case 6:
        if (accessPoint)
            return QStringLiteral("AT+LANN=") + form->lineEdit_IP_AP->text() + comma + form->lineEdit_Code_AP->text();
        if (form->comboBox_STA_type->currentText().contains(QLatin1String("DHCP")))
            return QStringLiteral("AT+WANN=") + form->comboBox_STA_type->currentText();
        return QStringLiteral("AT+WANN=") + form->comboBox_STA_type->currentText() + comma
               + form->lineEdit_IP_STA->text() + comma + form->lineEdit_Code_STA->text() + comma
               + form->lineEdit_Gateway_STA->text();
    case 7:
        return accessPoint ? QStringLiteral("AT+WAP=11BGN,") + form->lineEdit_WifiName_AP->text() + QStringLiteral(",CH6")
                           : QStringLiteral("AT+WSSSID=") + form->lineEdit_WifiName_STA->text();
    case 8:
        return (accessPoint ? QStringLiteral("AT+WAKEY=WPA2PSK,AES,") : QStringLiteral("AT+WSKEY=WPA2PSK,AES,"))
               + (accessPoint ? form->lineEdit_Password_AP : form->lineEdit_Password_STA)->text();
    case 9:
        return QStringLiteral("AT+Z");
    default:
        return QString(); // step 10 is the restart hand-over; other steps have no command
    }
}

// After AT+Z the module reboots. Wait it out, ask for command mode again and
// read the settings back once the module has answered the prompt.
// A button pressed during the wait, or the window closing, cancels the rest.
void MainWindow::restartHandOver()
{
    appendTranscript(QStringLiteral("等待重启"));
    showStatus(QStringLiteral("等待模块重启…"));
    const quint64 restarting = conversation;
    if (!delayMsec(pauses.restartWaitMs) || conversation != restarting)
        return;
    on_pushButton_commandMode_clicked();
    startAfterSettling(&MainWindow::on_pushButton_checkStatus_clicked);
}
