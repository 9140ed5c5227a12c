#ifndef MAINWINDOWPROBE_H
#define MAINWINDOWPROBE_H

#include "conversationprobe.h"
#include "mainwindow.h"
#include "mainwindowform.h"

#include <QTimer>

// Reads, and where a test must, steers the window's private state and its
// conversation's. Tests drive the window through its widgets wherever a
// click or a choice would do.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow &window) : w(window) {}

    MainWindowForm &form() const { return *w.form; }
    QSerialPort &serialPort() const { return *w.serialPort; }
    QTimer &recvTimer() const { return *w.recvTimer; }
    Conversation &conversation() const { return *w.conversation; }
    ConversationProbe conversationProbe() const { return ConversationProbe(*w.conversation); }
    QByteArray recvBuffer() const { return conversationProbe().recvBuffer(); }

    int configStep() const { return conversationProbe().state().configStep; }
    int errCount() const { return conversationProbe().state().errCount; }
    int checkMode() const { return conversationProbe().state().checkMode; }
    // The role page and the device type as the next command will read them.
    int wifiMode() const { return w.formValues().rolePage == 0 ? 0 : 1; }
    int devType() const { return w.formValues().devType; }
    // A single step's test starts where the window's view says: the
    // conversation is put in the phase those numbers stand for.
    void setConfigStep(int step)
    {
        conversationProbe().state().configStep = step;
        conversationProbe().placeAtState();
    }
    void setErrCount(int count) { conversationProbe().state().errCount = count; }
    void setCheckMode(int mode)
    {
        conversationProbe().state().checkMode = mode;
        conversationProbe().placeAtState();
    }

    bool stopped() const { return conversationProbe().stopped(); }
    // Shortens the pauses the module needs, for tests that replay whole runs.
    void setPauses(int retryMs, int restartWaitMs, int commandModeSettleMs)
    {
        Conversation::Pauses pauses = w.conversation->currentPauses();
        pauses.retryMs = retryMs;
        pauses.restartWaitMs = restartWaitMs;
        pauses.commandModeSettleMs = commandModeSettleMs;
        w.conversation->setPauses(pauses);
    }

    ResultIndicator::State result() const { return w.resultIndicator->state(); }
    QString resultToolTip() const { return w.resultIndicator->toolTip(); }
    // What the transcript lacks at the present size to show a whole entry.
    int transcriptShortfall() { return w.transcriptShortfall(); }
    void showFailure(const QString &message, const QString &detail) { w.showFailure(message, detail); }
    void showStatus(const QString &text) { w.showStatus(text); }

    void serialRecv(const QByteArray &batch) { w.serialRecv(batch); }
    void lineFallsQuiet() { conversationProbe().lineFallsQuiet(); }
    void saveTranscriptTo(const QString &fileName) { w.saveTranscriptTo(fileName); }
    void apConfigStep(int step) { w.apConfigStep(step); }
    void apConfigStepW610(int step) { w.apConfigStepW610(step); }
    void staConfigStep(int step) { w.staConfigStep(step); }
    void staConfigStepW610(int step) { w.staConfigStepW610(step); }
    void checkStatusStep(int step) { w.checkStatusStep(step); }
    void checkStatusStepW610(int step) { w.checkStatusStepW610(step); }

private:
    MainWindow &w;
};

#endif // MAINWINDOWPROBE_H
