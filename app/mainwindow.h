#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QMainWindow>
#include <QSerialPort>
#include <QStringList>
#include <memory>

class MainWindowForm;
class QSettings;
class QTimer;
enum class FieldRule;

// The tool's one window. Its operations are spread over the source tree by
// subsystem: app/ (construction and the small form reactions), serial/ (the
// link and the transcript) and config/ (profiles, controller, sequences and
// the read-back check).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // How a conversation the user started ended.
    enum class Outcome {
        Passed,      // the read-back check found every setting
        Rejected,    // "设置失败": a command was refused three times
        CheckFailed, // "配置确认失败"
        PortNotOpen, // nothing could be sent
        BadValue,    // "参数错误": a value was refused before anything was sent
    };
    Q_ENUM(Outcome)

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Driving the window from a program (the production command line): the
    // same conversation as the buttons, reported through the signals below.
    void setInteractive(bool on) { interactive = on; }
    void setAnswerNoticeMs(int msec) { answerNoticeMs = msec; }
    void setPollMs(int msec) { pollMs = msec; }
    void useSettingsFile(const QString &fileName);
    // One of defaultAP, defaultSTA, customAP, customSTA; false for another name.
    bool loadProfileNamed(const QString &name);
    // The index or the text of a device type; false when there is no such type.
    bool chooseDeviceType(const QString &indexOrText);
    bool openPortNamed(const QString &portName, int baudRate);
    void startAutomaticConfiguration() { on_pushButton_confirm_auto_clicked(); }
    QString deviceTypeText() const;
    bool accessPointRole() const;
    QString networkName() const;

    // The one send path of every AT command: UTF-8 text plus CR LF, then a
    // SEND line in the transcript.
    void sendCommand(const QString &command);
    // Waits msec of monotonic time while the event loop keeps running. False
    // when the wait ended early because the window is closing or the
    // application quits: the caller must not go on talking to the module.
    bool delayMsec(int msec);
    // Fields of a read-back answer: everything after the first "=", without
    // CR and LF, split at every ",".
    static QStringList splitReply(const QByteArray &reply);

signals:
    // Every byte written to the module, as it is handed to the port.
    void bytesSentToModule(const QByteArray &bytes);
    // Every line added to the transcript, as it is added.
    void transcriptLineAdded(const QString &line);
    // The command in flight has had no answer for answerNoticeMs; the
    // conversation keeps waiting.
    void answerOverdue(const QString &command);
    // `line` is what the transcript and the status bar show of the outcome.
    void conversationFinished(MainWindow::Outcome outcome, const QString &line);

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void serialDataBack();
    void serialRecv(const QByteArray &batch);
    void on_pushButton_openSerialPort_clicked();
    void on_pushButton_closeSerialPort_clicked();
    void on_pushButton_defaultAP_Cfg_clicked();
    void on_pushButton_defaultSTA_Cfg_clicked();
    void on_pushButton_customAP_clicked();
    void on_pushButton_customSTA_clicked();
    void on_pushButton_clear_clicked();
    void on_pushButton_confirm_clicked();
    void on_pushButton_checkStatus_clicked();
    void on_pushButton_commandMode_clicked();
    void on_tabWidget_WIFIMode_currentChanged(int index);
    void on_comboBox_devType_currentIndexChanged(int index);
    void on_pushButton_confirm_auto_clicked();
    void on_comboBox_STA_type_currentIndexChanged(int index);
    void on_textEdit_textChanged();

private:
    enum class WifiRole { AccessPoint, Station };
    enum class ModuleVariant { Instrument, W610 };
    struct Profile;

    // app/
    void initWindow();
    void refreshPortList();
    void setUpTranscriptSaving();
    void saveTranscriptTo(const QString &fileName);
    void chooseTranscriptFile();

    // serial/
    void setPortControlsOpen(bool open);
    void reportPortNotOpened();
    void onSerialError(QSerialPort::SerialPortError error);
    bool writeRaw(const QByteArray &bytes);
    void sendAwaitingAnswer(const QString &shown, const QByteArray &bytes);
    void appendTranscript(const QString &line);
    void appendStampedLine(const QString &kind, const QString &text);

    // config/profiles
    void loadProfile(const Profile &profile);
    QString profileValue(const QString &key, const QVariant &defaultValue) const;

    // app/statusreport
    void showStatus(const QString &text);
    void tell(const QString &line);
    void finishConversation(Outcome outcome, const QString &line);
    void expectAnswerTo(const QString &command);
    void answerArrived();
    void noticeMissingAnswer();
    void reportPassedCheck();

    // config/valuecheck
    struct CarriedValue
    {
        QString label;
        QString value;
        FieldRule rule;
    };
    static QString fieldLabel(const QObject *field);
    QList<CarriedValue> carriedValues() const;
    bool refuseBadValues();
    bool refuseClosedPort();

    // config/controller
    bool awaitingAnswer() const;
    void handleAnswer(const QByteArray &received);
    void handleConfigAnswer(const QByteArray &answer);
    QByteArray answerText(const QByteArray &received) const;
    bool holdsWholeAnswer(const QByteArray &received) const;
    void beginConversation();
    void startAfterSettling(void (MainWindow::*next)());
    void dispatchConfigStep(int step);
    void stopConfiguration(const QString &detail = QString());
    void stopConversation(Outcome outcome, const QString &message, const QString &detail);
    void showFailure(const QString &message, const QString &detail = QString());

    // config/sequences
    void apConfigStep(int step);
    void apConfigStepW610(int step);
    void staConfigStep(int step);
    void staConfigStepW610(int step);
    QString runConfigStep(WifiRole role, ModuleVariant variant, int step);
    QString configCommand(WifiRole role, ModuleVariant variant, int step) const;
    void restartHandOver();

    // config/check
    void checkStatusStep(int step);
    void checkStatusStepW610(int step);
    QString statusQuery(int step) const;
    QString replyMismatch(const QStringList &fields) const;
    void judgeReply(const QByteArray &batch);
    void failCheck(const QString &detail);

    std::unique_ptr<MainWindowForm> form;
    std::unique_ptr<QSerialPort> serialPort;
    std::unique_ptr<QTimer> recvTimer;
    std::unique_ptr<QSettings> settings;
    // Bytes of an answer whose end has not come yet, judged together with
    // what the next poll brings.
    QByteArray recvBuffer;
    QByteArray lastCommand; // the module may echo it before its answer

    // The pauses the module needs; tests may shorten them through the probe.
    struct Pauses
    {
        int retryMs;
        int restartWaitMs;
        int commandModeSettleMs;
    } pauses;

    // ConfigState: what steers every conversation with the module.
    int configStep = 0; // step whose answer is awaited; 0 = idle
    int errCount = 0;   // "+ERR" answers to the current step
    int checkMode = 0;  // 0 = configuration run, 1 = read-back check
    int wifiMode = 1;   // 0 = access point, 1 = station; follows tabWidget_WIFIMode
    int devType = 0;    // index of comboBox_devType
    // After "设置失败" or "配置确认失败" no answer moves anything until the
    // user starts a new conversation.
    bool stopped = false;
    // Counts the conversations the user started; a wait that finds it changed
    // leaves the new conversation alone.
    quint64 conversation = 0;
    bool closing = false;

    // Watches the command in flight for its answer.
    std::unique_ptr<QTimer> answerWatch;
    QString commandInFlight;
    int answerNoticeMs = 3000;
    int pollMs;
    // False when a program drives the window: failures are reported through
    // conversationFinished only, with no message box.
    bool interactive = true;

    friend class MainWindowProbe; // tests read and steer the state above
};

#endif // MAINWINDOW_H
