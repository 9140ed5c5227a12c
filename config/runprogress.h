#ifndef RUNPROGRESS_H
#define RUNPROGRESS_H

#include <QString>

// What the module has been given so far: for a run cut short (a signal, a
// lost port), told in the technician's words.
struct RunProgress
{
    int settingsAccepted = 0; // set commands the module accepted (AT+Z not counted)
    int settingsTotal = 0;    // set commands of the run's plan
    bool restartSent = false; // AT+Z went out and was accepted
    bool restartUnanswered = false; // AT+Z went out, its answer awaited
    bool checkOnly = false;   // a run that sets nothing: the read-back alone
    bool checking = false;    // the read-back had begun
    int checksDone = 0;       // read-back answers that matched
    int checksTotal = 0;
    QString awaiting;         // the command whose answer was awaited, by name ("AT+Z"): a value may be a key

    // "已设置 N 项，未重启", "已设置 N 项，已发送 AT+Z", "已发送 AT+Z，模块正在重启",
    // "读回第 N 项时中断", "读回开始前中断，未设置任何项".
    QString told() const;
};

#endif // RUNPROGRESS_H
