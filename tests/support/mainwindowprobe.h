#ifndef MAINWINDOWPROBE_H
#define MAINWINDOWPROBE_H

#include "mainwindow.h"
#include "mainwindowform.h"

#include <QTimer>

// Reads, and where a test must, steers the window's private state. Tests
// drive the window through its widgets wherever a click or a choice would do.
class MainWindowProbe
{
public:
    explicit MainWindowProbe(MainWindow &window) : w(window) {}

    MainWindowForm &form() const { return *w.form; }
    QSerialPort &serialPort() const { return *w.serialPort; }
    QTimer &recvTimer() const { return *w.recvTimer; }
    QByteArray recvBuffer() const { return w.recvBuffer; }

    int configStep() const { return w.configStep; }
    int errCount() const { return w.errCount; }
    int checkMode() const { return w.checkMode; }
    int wifiMode() const { return w.wifiMode; }
    int devType() const { return w.devType; }
    void setConfigStep(int step) { w.configStep = step; }
    void setErrCount(int count) { w.errCount = count; }
    void setCheckMode(int mode) { w.checkMode = mode; }

    bool stopped() const { return w.stopped; }
    // Forgets a failure and any part of an answer kept from the last poll.
    void clearStopAndBuffer()
    {
        w.stopped = false;
        w.recvBuffer.clear();
    }
    // Shortens the pauses the module needs, for tests that replay whole runs.
    void setPauses(int retryMs, int restartWaitMs, int commandModeSettleMs)
    {
        w.pauses = {retryMs, restartWaitMs, commandModeSettleMs};
    }

    void serialRecv(const QByteArray &batch) { w.serialRecv(batch); }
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
