#ifndef CONVERSATION_H
#define CONVERSATION_H

#include "formvalues.h"
#include "keymask.h"
#include "runplan.h"
#include "modulereading.h"
#include "runprogress.h"
#include "timing.h"
#include "valuecheck.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// ConfigState: the window's view of where a run stands, in the numbers of
// its plan's steps. The conversation's phase and plan decide; these follow.
struct ConfigState
{
    int configStep = 0; // step whose answer is awaited; 0 = idle or command mode; 1 after a failure
    int errCount = 0;   // "+ERR" answers to the current step
    int checkMode = 0;  // 0 = configuration run, 1 = read-back check
    int wifiMode = 1;   // 0 = access point, 1 = station: the role of the run
    int devType = 0;    // the device type of the run
};

// The conversation with one module: the command-mode handshake, the
// configuration run, the restart hand-over and the read-back check.
//
// It holds no widget and no port. Its driver (the window, the command line)
// gives it a way to write to the module and a way to read the form afresh,
// hands it every batch that arrives, and shows what it says: transcript
// lines, the status and the outcome. Its waits are timers, so the line is
// read while it waits and a driver can stop it at any moment.
class Conversation : public QObject
{
    Q_OBJECT

public:
    // How a conversation ended.
    enum class Outcome {
        Passed,      // the read-back check found every setting
        Rejected,    // "设置失败": a command was refused three times
        CheckFailed, // "配置确认失败"
        PortNotOpen, // nothing could be written
        BadValue,    // "参数错误": a value the module would not take, never sent
        NoAnswer,    // "模块无应答": no answer to one write for the give-up time
        PortLost,    // the port went away mid-run
        Aborted,     // "配置已中止": the run was abandoned or stopped
    };
    Q_ENUM(Outcome)

    // Where the conversation is. One place moves between them (moveTo) and
    // one ends a run (end); a finished run stays finished until another starts.
    enum class Phase {
        Idle,        // nothing asked of the module; a prompt is still answered
        Handshake,   // "+++" went out: awaiting the prompt, then the "+ok" to the tool's "a"
        Settling,    // the handshake is answered: the module settles before it takes commands
        Configuring, // a command of the plan awaits its answer
        Resending,   // a rejected command waits before it goes out again
        Restarting,  // AT+Z was accepted: the module reboots
        Checking,    // a read-back query awaits its answer
        Reading,     // "读取模块配置": a query awaits its answer
        Passed,
        Failed,
        Aborted,
    };
    Q_ENUM(Phase)

    // The pauses the module needs and the watch on its answers, in ms.
    struct Pauses
    {
        int retryMs = Timing::retryMs;
        int restartWaitMs = Timing::restartWaitMs;
        int commandModeSettleMs = Timing::commandModeSettleMs;
        int quietMs = Timing::quietMs;
        int answerNoticeMs = Timing::answerNoticeMs;
        int giveUpMs = Timing::giveUpMs;
    };

    // Writes bytes to the module; false when the port took nothing.
    using Writer = std::function<bool(const QByteArray &)>;
    using FormReader = std::function<FormValues()>;

    explicit Conversation(QObject *parent = nullptr);
    ~Conversation() override;

    void setWriter(Writer writer) { write = std::move(writer); }
    void setFormReader(FormReader reader) { readForm = std::move(reader); }
    void setPauses(const Pauses &pauses) { this->pauses = pauses; }
    // Keys out of everything the conversation says (transcript, status,
    // outcome): "********" in their place, a key mismatch told by lengths. The
    // module still gets the real key.
    void setMaskKeys(bool mask) { maskKeys = mask; }
    // The order in which a refusal names the fields (object names, as the
    // form shows them top to bottom); fields not listed follow in the order
    // their values go out.
    void setFieldOrder(const QStringList &objectNames) { fieldOrder = objectNames; }
    const Pauses &currentPauses() const { return pauses; }

    const ConfigState &configState() const { return state; }
    // A configuration run, a check or a read is under way, its waits included.
    bool isRunning() const;
    Phase phase() const { return currentPhase; }
    // The plan of the run under way or last run.
    const RunPlan &plan() const { return runPlan; }
    // The write that the conversation waits on an answer to, if any.
    const QString &awaitedCommand() const { return commandInFlight; }
    // What the module has been given so far in this run.
    RunProgress progress() const;

    // Fields of a read-back answer: everything after the first "=", without
    // CR and LF, split at every ",".
    static QStringList splitReply(const QByteArray &reply);

public slots:
    // "进入命令模式": "+++", the module's prompt answered.
    void enterCommandMode();
    // "一键配置" on the manual tab: the module is already in command mode.
    void configure();
    // "一键配置" on the automatic tab: command mode, then the run once the
    // handshake is answered and the module has settled.
    void configureAutomatically();
    // The read-back check on its own: the module is already in command mode.
    void checkStatus();
    // The read-back check on its own, after command mode: a unit's settings
    // verified without changing them.
    void checkAutomatically();
    // "读取模块配置": command mode, then AT+WMODE and every query of the
    // module's present role; nothing is set, the module is not restarted.
    // Tells moduleRead(), then finished().
    void readModule();
    // A batch of bytes from the module, as a poll read it.
    void receive(const QByteArray &batch);
    // The run stops where it is and says so; nothing more goes to the module.
    void abort();
    // The port went away: nothing more can be sent.
    void portLost();

    // The sequences: each sends at most the one command of `step`.
    void apConfigStep(int step);
    void apConfigStepW610(int step);
    void staConfigStep(int step);
    void staConfigStepW610(int step);
    void checkStatusStep(int step);
    void checkStatusStepW610(int step);
    // The one send path of every AT command: UTF-8 text plus CR LF, then a
    // SEND line in the transcript; the answer is watched for.
    void sendCommand(const QString &command);

signals:
    // A line for the transcript, time-stamped where it is a SEND or RECV line.
    void transcriptLine(const QString &line);
    // Where the conversation is, for the status bar.
    void statusChanged(const QString &text);
    // The instrument types set the baud rate field when a run starts.
    void baudRateChosen(const QString &rate);
    // The module restarts with the UART setting the run's AT+UART gave it
    // ("9600,8,1,NONE,NFC", as the command carried it): the line must take
    // it to hear the module again. Told after the restart wait, before the
    // handshake, or when the run is stopped after the module took AT+Z.
    void moduleUartChanged(const QString &uart);
    // The write in flight has had no answer for the notice time; the
    // conversation keeps waiting.
    void answerOverdue(const QString &command);
    // The command-mode handshake asked for by enterCommandMode() was answered.
    void commandModeEntered();
    // What readModule() found.
    void moduleRead(const ModuleReading &reading);
    // The end of a run: `message` is the fixed text ("设置失败", ...), the
    // line that the transcript and the status bar show is message, "：",
    // detail (message alone when there is no detail). `refused` names the
    // fields of a BadValue outcome.
    void finished(Conversation::Outcome outcome, const QString &message, const QString &detail,
                  const QList<RefusedValue> &refused);

private:
    // What the handshake leads to.
    enum class Goal { CommandMode, Configure, Check, Read };

    FormValues form() const;
    void moveTo(Phase next);
    void beginRun(Goal goal, const RunPlan &plan = RunPlan());
    bool joinHandshake(Goal newGoal, const RunPlan &plan);
    void leaveHandshake();
    void tellModuleUart();
    RunProgress liveProgress() const;
    void stopTimers();
    void handshake();
    void promptAnswered();
    void handshakeAnswered();
    void afterHandshake();
    void startConfiguration();
    void startCheck();
    void startReading();
    void afterPause(QTimer &timer, int msec, std::function<void()> next);

    bool answerPrompt(const QByteArray &batch, QByteArray *afterPrompt);
    bool awaitingAnswer() const;
    QByteArray withoutEcho(const QByteArray &received) const;
    bool takeAnswer(QByteArray *answer, bool lineQuiet);
    void judgeKeptAnswer();
    void handleAnswer(const QByteArray &answer);
    void handleConfigAnswer(const QByteArray &answer);
    void handleCheckAnswer(const QByteArray &answer);
    void handleReadAnswer(const QByteArray &answer);
    void sendStep(int number);
    QString sendPlanStep(const RunPlan &plan, int number);
    void sendQuery(const PlanQuery &query);
    void restartHandOver();

    void sendAwaitingAnswer(const QString &shown, const QByteArray &bytes);
    bool writeAwaitingAnswer(const QString &shown, const QByteArray &bytes);
    void expectAnswerTo(const QString &command);
    void answerArrived();
    void noticeMissingAnswer();
    void giveUp();

    void say(const QString &line);
    QString withoutKeys(const QString &text) const;
    void stampedLine(const QString &kind, const QString &text);
    void end(Outcome outcome, const QString &message, const QString &detail = QString(),
             const QList<RefusedValue> &refused = {});
    bool refuseBadValues(const RunPlan &plan);
    QString stepCount() const;

    Writer write;
    FormReader readForm;
    Pauses pauses;
    ConfigState state;
    Phase currentPhase = Phase::Idle;
    Goal goal = Goal::CommandMode;
    RunPlan runPlan;

    // The handshake: the prompt was answered with "a", and the module's "+ok" came.
    bool promptWasAnswered = false;
    bool handshakeWasAnswered = false;
    bool settled = false; // the settling time after "+++" is over
    QElapsedTimer sinceEscape; // since the last "+++"
    bool runWrote = false; // something of this run went out

    // What the module has been given, for a run cut short.
    int settingsAccepted = 0;
    bool restartSent = false;
    QString uartSent;    // the parameters of the last AT+UART written
    QString uartGiven;   // those the module accepted, its setting after the restart
    bool uartFollowed = false; // moduleUartChanged() told for this run
    RunProgress endedProgress; // what a run that has ended had given the module
    int checksDone = 0;
    const PlanQuery *queryInFlight = nullptr;
    QList<const PlanQuery *> queries; // the check's or the read's, in order
    ModuleReading reading;

    // Bytes received since the write awaiting its answer, up to that answer.
    QByteArray recvBuffer;
    QByteArray lastCommand; // the module may echo it before its answer
    QString commandInFlight;
    bool maskKeys = false;
    KeyFieldMask recvKeyMask; // a key told in pieces across batches
    bool atLineStart = true;  // the last byte the module sent ended a line
    QStringList fieldOrder;

    QTimer retryTimer;  // the pause before a rejected command goes out again
    QTimer phaseTimer;  // the restart wait
    QTimer settleTimer; // the settling after "+++"
    QTimer quietTimer;  // a piece of an answer without its line end
    QTimer noticeTimer; // the missing-answer notice
    QTimer giveUpTimer; // the end of a run the module stopped answering

    friend class ConversationProbe; // tests read and steer the state above
};

#endif // CONVERSATION_H
