#ifndef PORTRUN_H
#define PORTRUN_H

#include "conversation.h"
#include "productionoptions.h"
#include "ratefinder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

// How the run on one port ended.
struct PortOutcome
{
    ExitStatus status = ExitPassed;
    QString word;    // the record's word: passed, verified, rejected, interrupted, ...
    QString message; // the conversation's outcome line, keys and all
    QString detail;  // the command or the setting that failed, or what a cut run gave the module
};

// One module on one port: the port, its poll, and the conversation of
// "一键配置" on the automatic tab (or only its read-back check, or
// "读取模块配置"), with the values of this unit. Tells each transcript line and, once, how it ended.
class PortRun : public QObject
{
    Q_OBJECT

public:
    PortRun(const QString &portName, const FormValues &values, const ProductionOptions &options,
            QObject *parent = nullptr);

    void start();
    // Nothing more goes to the module; the port closes and the run ends as
    // interrupted with `status`.
    void interrupt(ExitStatus status);

    const QString &portName() const { return name; }
    const FormValues &unitValues() const { return values; }
    const QDateTime &startedAt() const { return started; }
    // How long this port's run took, to a tenth of a second: fixed when it
    // ends, so that the record and --json tell each port's own time.
    double seconds() const;
    bool hasEnded() const { return ended; }
    const PortOutcome &outcome() const { return result; }
    // What --read found; its role is not known (-1) unless the read passed.
    const ModuleReading &reading() const { return moduleReading; }

signals:
    void transcriptLine(const QString &line);
    void finished();

private:
    bool openPort(int baudRate);
    void setUpConversation();
    void findRate();
    void startConversation();
    void startCheckOnly();
    void poll();
    void onLineError(QSerialPort::SerialPortError error);
    void portWasLost(const QString &told);
    void onConversationFinished(Conversation::Outcome outcome, const QString &message, const QString &detail);
    QString progressTold() const;
    void end(ExitStatus status, const QString &word, const QString &message, const QString &detail);

    QString name;
    FormValues values;
    const ProductionOptions &options;
    QSerialPort port;
    RateFinder rateFinder{port}; // --baud auto: before the run
    QTimer pollTimer;
    Conversation conversation;
    QElapsedTimer clock;
    qint64 tookMs = -1; // set when the run ends
    QDateTime started;
    bool ended = false;
    PortOutcome result;
    ModuleReading moduleReading;
};

#endif // PORTRUN_H
