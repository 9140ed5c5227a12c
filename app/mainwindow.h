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

// The tool's one window. Its operations are spread over the source tree by
// subsystem: app/ (construction and the small form reactions), serial/ (the
// link and the transcript) and config/ (profiles, controller, sequences and
// the read-back check).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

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
    QStringList portNames() const;

    // serial/
    void setPortControlsOpen(bool open);
    void onSerialError(QSerialPort::SerialPortError error);
    bool writeRaw(const QByteArray &bytes);
    void appendTranscript(const QString &line);
    void appendStampedLine(const QString &kind, const QString &text);

    // config/profiles
    void loadProfile(const Profile &profile);
    QString profileValue(const QString &key, const QVariant &defaultValue) const;

    // config/controller
    bool awaitingAnswer() const;
    void handleAnswer(const QByteArray &received);
    void handleConfigAnswer(const QByteArray &answer);
    QByteArray answerText(const QByteArray &received) const;
    bool holdsWholeAnswer(const QByteArray &received) const;
    void beginConversation();
    void startAfterSettling(void (MainWindow::*next)());
    void dispatchConfigStep(int step);
    void stopConfiguration();
    void stopConversation(const QString &message);
    static void showFailure(const QString &message);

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
    bool replyMatches(const QStringList &fields) const;
    void judgeReply(const QByteArray &batch);
    void failCheck();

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

    friend class MainWindowProbe; // tests read and steer the state above
};

#endif // MAINWINDOW_H
