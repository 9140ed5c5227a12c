#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QByteArray>
#include <QMainWindow>
#include <QMessageBox>
#include <QSerialPort>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "conversation.h"
#include "resultindicator.h"

struct FormField;
class MainWindowForm;
class RateFinder;
class QPushButton;
class QSettings;
class QTimer;
class QTranslator;

// The tool's one window: it shows the form, the transcript and the status,
// and hands what the technician asks for to its conversation with the
// module. Its operations are spread over app/ by what they serve:
// construction and the form reactions (mainwindow.cpp), the serial link and
// the transcript (seriallink.cpp), the form's values and the profiles
// (formbinding.cpp), the reports (statusreport.cpp), the port list, saving
// the transcript and finding the module's rate (ratefinding.cpp).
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
    // application quits.
    bool delayMsec(int msec);
    // Fields of a read-back answer: everything after the first "=", without
    // CR and LF, split at every ",".
    static QStringList splitReply(const QByteArray &reply);
    // Qt's own Chinese for its dialogs, context menus and buttons
    // (qtbase_zh_CN from Qt's translations folder), installed in the
    // application. Null when the file is not there: Qt's English stays.
    static QTranslator *installQtTranslations();
    // The fields a refusal may name, in the form's order: the role pages top
    // to bottom, left before right, then the serial and network settings.
    static const QStringList &fieldsInFormOrder();
    // The file that keeps what the window remembers between starts, in the
    // user's configuration folder.
    static QString rememberedFile();
    // The size of a first start: wide enough for the transcript to show a
    // whole entry when the screen has the room, else the specified size.
    static QSize firstStartSize(const QSize &specified, int transcriptShortfall, const QSize &available);

signals:
    // Every byte written to the module, as it is handed to the port.
    void bytesSentToModule(const QByteArray &bytes);
    // Every line added to the transcript, as it is added.
    void transcriptLineAdded(const QString &line);
    // The command in flight has had no answer for the notice time; the
    // conversation keeps waiting.
    void answerOverdue(const QString &command);
    // `line` is what the transcript and the status bar show of the outcome.
    void conversationFinished(Conversation::Outcome outcome, const QString &line);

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
    void on_pushButton_findBaud_clicked();
    void on_pushButton_readModule_clicked();
    void showModuleReading(const ModuleReading &reading);

private:
    // What the window started, for the result indicator: a configuration run
    // or a check ends in a pass or a failure, the others only in a failure.
    enum class RunKind { Configuration, CommandMode, Reading };

    // app/
    void initWindow();
    void setToolTips();
    void connectConversation();
    void refreshPortList();
    void setUpTranscript();
    void setUpTranscriptSaving();
    void startRun(void (Conversation::*start)(), RunKind kind);
    bool refuseMissingProfile();
    void saveTranscriptTo(const QString &fileName);
    void chooseTranscriptFile();

    // app/windowmemory
    void restoreRemembered();
    void remember(const QString &key, const QVariant &value);
    void rememberGeometry();
    int transcriptShortfall();

    // serial/
    void setPortControlsOpen(bool open);
    void onSerialError(QSerialPort::SerialPortError error);
    bool writeRaw(const QByteArray &bytes);
    void followModuleUart(const QString &uart);
    void appendTranscript(const QString &line);

    // config/profiles
    void loadProfile(const QString &group);
    QPushButton *profileButton(const QString &group) const;
    FormValues formValues() const;
    void showFormValues(const FormValues &values);
    QWidget *formField(const FormField &field) const;
    // The fields only a profile fills: the module's UART.
    static const QStringList &profileOnlyFields();
    QStringList lockedFields() const;
    int fillFromModule(const ModuleReading &reading);

    // app/ratefinding
    void setUpRateFinding();
    bool refuseDuringRateSearch();
    void stopFindingRate();
    void endRateSearch();

    // app/statusreport
    void showStatus(const QString &text);
    void tell(const QString &line);
    bool refuseClosedPort();
    void reportOutcome(Conversation::Outcome outcome, const QString &message, const QString &detail,
                       const QList<RefusedValue> &refused);
    void showFailure(const QString &message, const QString &detail = QString());
    void showBox(QMessageBox::Icon icon, const QString &message, const QString &detail = QString());
    void clearResult();
    void markRefusedFields(const QList<RefusedValue> &refused);
    void watchRefusedMarks();
    bool confirmQuitDuringRun();

    // config/sequences: the step operations hand over to the conversation.
    void apConfigStep(int step);
    void apConfigStepW610(int step);
    void staConfigStep(int step);
    void staConfigStepW610(int step);
    void checkStatusStep(int step);
    void checkStatusStepW610(int step);

    std::unique_ptr<MainWindowForm> form;
    std::unique_ptr<QSerialPort> serialPort;
    std::unique_ptr<QTimer> recvTimer;
    std::unique_ptr<QSettings> settings;
    // The conversation with the module: ConfigState, the sequences, the
    // answers (recvBuffer keeps a piece of one until its line ends), the
    // waits and the outcome.
    std::unique_ptr<Conversation> conversation;
    // "自动识别": reads the port itself while it searches, the poll stopped.
    std::unique_ptr<RateFinder> rateFinder;
    int devType = 0; // index of comboBox_devType, kept when the box is emptied
    int pollMs;
    bool closing = false;
    // A profile button has filled the form since the start: before that, a
    // run would carry the empty fields of no profile.
    bool profileChosen = false;
    QString loadedProfile; // the group of the profile button pressed last
    QString saveFolder;    // where the transcript was saved last
    RunKind runKind = RunKind::Configuration;
    ResultIndicator *resultIndicator = nullptr; // owned by the status bar

    friend class MainWindowProbe; // tests read and steer the state above
};

#endif // MAINWINDOW_H
