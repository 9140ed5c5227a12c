#include "mainwindow.h"

#include "mainwindowform.h"
#include "ratefinder.h"
#include "modulereaddialog.h"
#include "settingsfile.h"
#include "timing.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

// The icon lives in the window's library: its resources are brought in by
// name, outside any namespace.
static void initWindowResources()
{
    Q_INIT_RESOURCE(wifitool);
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , form(std::make_unique<MainWindowForm>())
{
    // The form connects the on_* slots only as its last step, so the page and
    // item changes it makes while building reach no slot.
    form->setupForm(this);
    initWindow();

    settings = openSettingsFile(QStringLiteral("settings.ini"));
    settings->beginGroup(QStringLiteral("Config"));
    // A value that is not a page number leaves page 0 ("手动配置") shown.
    form->tabWidget->setCurrentIndex(settings->value(QStringLiteral("AutoMode"), "0").toInt());
    settings->endGroup();

    form->pushButton_checkStatus->hide();
    setWindowTitle(QStringLiteral("Wifi配置工具 V1.0.1"));
    initWindowResources();
    setWindowIcon(QIcon(QStringLiteral(":/icons/wificonfig.png")));
    // Narrower than its start, the window would squeeze the transcript.
    setMinimumWidth(width());
    restoreRemembered();
}

QTranslator *MainWindow::installQtTranslations()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder))
        return nullptr;
    QCoreApplication::installTranslator(translator.get());
    return translator.release();
}

const QStringList &MainWindow::fieldsInFormOrder()
{
    static const QStringList fields{
        QStringLiteral("lineEdit_WifiName_AP"),  QStringLiteral("lineEdit_Password_AP"),
        QStringLiteral("lineEdit_IP_AP"),        QStringLiteral("lineEdit_Code_AP"),
        QStringLiteral("lineEdit_WifiName_STA"), QStringLiteral("lineEdit_Password_STA"),
        QStringLiteral("comboBox_STA_type"),     QStringLiteral("lineEdit_IP_STA"),
        QStringLiteral("lineEdit_Code_STA"),     QStringLiteral("lineEdit_Gateway_STA"),
        QStringLiteral("lineEdit_BaudRate"),     QStringLiteral("lineEdit_DataBit"),
        QStringLiteral("lineEdit_CheckBit"),     QStringLiteral("lineEdit_StopBit"),
        QStringLiteral("lineEdit_Flow"),         QStringLiteral("lineEdit_PackTime"),
        QStringLiteral("comboBox_ProtocolType"), QStringLiteral("lineEdit_NetPort"),
        QStringLiteral("lineEdit_NetIP"),
    };
    return fields;
}

MainWindow::~MainWindow() = default;

void MainWindow::initWindow()
{
    pollMs = Timing::pollMs;
    conversation = std::make_unique<Conversation>();
    conversation->setFieldOrder(fieldsInFormOrder());
    connectConversation();

    serialPort = std::make_unique<QSerialPort>();
    connect(serialPort.get(), &QSerialPort::errorOccurred, this, &MainWindow::onSerialError);

    refreshPortList();
    connect(form->comboBox_serialPort, &PortComboBox::aboutToShowPopup, this, &MainWindow::refreshPortList);
    setUpTranscript();
    setUpTranscriptSaving();
    watchRefusedMarks();

    recvTimer = std::make_unique<QTimer>();
    connect(recvTimer.get(), &QTimer::timeout, this, &MainWindow::serialDataBack);
    setUpRateFinding();

    form->pushButton_openSerialPort->setEnabled(true);
    form->pushButton_closeSerialPort->setEnabled(false);
    // The module's UART values come only from a profile, never from typing.
    for (const QString &uartField : profileOnlyFields())
        findChild<QWidget *>(uartField)->setEnabled(false);
    form->label_19->hide();
    form->lineEdit_IP_STA->hide();

    // A wider window gives its extra width to the transcript: the two form
    // columns keep the width they start with, the least they need.
    const int profileColumn = qMax(form->groupBox->minimumSizeHint().width(),
                                   qMax(form->groupBox_2->minimumWidth(), form->groupBox_2->minimumSizeHint().width()));
    form->groupBox_2->setMaximumWidth(profileColumn);
    form->groupBox_3->setMaximumWidth(form->groupBox_3->minimumSizeHint().width());
    form->gridLayout->setColumnStretch(2, 1);

    // A message wider than the status bar is cut there: the whole of it is
    // the bar's tool tip. The outcome of the last run stands at its right.
    connect(form->statusBar, &QStatusBar::messageChanged, form->statusBar, &QWidget::setToolTip);
    resultIndicator = new ResultIndicator(form->statusBar);
    form->statusBar->addPermanentWidget(resultIndicator);
    setToolTips();
}

// What each button does, where its caption is too short to say.
void MainWindow::setToolTips()
{
    const QList<std::pair<QWidget *, const char *>> tips{
        {form->pushButton_openSerialPort, "以所选波特率打开所选串口"},
        {form->pushButton_closeSerialPort, "关闭串口；进行中的配置随之中止"},
        {form->pushButton_defaultAP_Cfg, "载入厂家默认AP配置（参数区锁定）；不向模块发送"},
        {form->pushButton_defaultSTA_Cfg, "载入厂家默认STA配置（参数区锁定）；不向模块发送"},
        {form->pushButton_customAP, "载入 settings.ini 的自定义AP配置，参数可修改；不向模块发送"},
        {form->pushButton_customSTA, "载入 settings.ini 的自定义STA配置，参数可修改；不向模块发送"},
        {form->pushButton_commandMode, "发送 +++，让模块进入命令模式"},
        {form->pushButton_confirm, "模块已在命令模式时：按表单配置模块，重启后逐项确认 (Alt+C)"},
        {form->pushButton_readModule, "进入命令模式，读出模块当前的设置，与表单对照；不修改模块"},
        {form->pushButton_checkStatus, "逐项读回模块的设置，与表单核对"},
        {form->pushButton_confirm_auto, "进入命令模式，按表单配置模块，重启后逐项确认 (Alt+C)"},
        {form->pushButton_clear, "清空配置结果区"},
    };
    for (const auto &[widget, tip] : tips)
        widget->setToolTip(QString::fromUtf8(tip));
}

// The transcript is a record: it can be read, selected and copied, not typed
// into, and Tab moves on to the next control. Each entry stays on one line,
// so a command is never broken and a line reads as it was sent and saved;
// a line wider than the column scrolls sideways.
void MainWindow::setUpTranscript()
{
    QTextEdit *transcript = form->textEdit;
    transcript->setReadOnly(true);
    transcript->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    transcript->setTabChangesFocus(true);
    transcript->setLineWrapMode(QTextEdit::NoWrap);
    transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// The conversation reads the form afresh whenever it builds a command, writes
// through the port, and says what happens in the transcript and status bar.
void MainWindow::connectConversation()
{
    conversation->setFormReader([this] { return formValues(); });
    conversation->setWriter([this](const QByteArray &bytes) { return writeRaw(bytes); });
    connect(conversation.get(), &Conversation::transcriptLine, this, &MainWindow::appendTranscript);
    connect(conversation.get(), &Conversation::statusChanged, this, &MainWindow::showStatus);
    connect(conversation.get(), &Conversation::baudRateChosen, form->lineEdit_BaudRate, &QLineEdit::setText);
    connect(conversation.get(), &Conversation::moduleUartChanged, this, &MainWindow::followModuleUart);
    connect(conversation.get(), &Conversation::answerOverdue, this, &MainWindow::answerOverdue);
    connect(conversation.get(), &Conversation::finished, this, &MainWindow::reportOutcome);
    // The dialog opens once the conversation has finished telling.
    connect(conversation.get(), &Conversation::moduleRead, this, [this](const ModuleReading &reading) {
        QTimer::singleShot(0, this, [this, reading] { showModuleReading(reading); });
    });
}

void MainWindow::on_pushButton_commandMode_clicked()
{
    if (!refuseClosedPort())
        startRun(&Conversation::enterCommandMode, RunKind::CommandMode);
}

void MainWindow::on_pushButton_confirm_clicked()
{
    if (!refuseClosedPort() && !refuseMissingProfile())
        startRun(&Conversation::configure, RunKind::Configuration);
}

void MainWindow::on_pushButton_confirm_auto_clicked()
{
    if (!refuseClosedPort() && !refuseMissingProfile())
        startRun(&Conversation::configureAutomatically, RunKind::Configuration);
}

void MainWindow::on_pushButton_checkStatus_clicked()
{
    if (!refuseClosedPort())
        startRun(&Conversation::checkStatus, RunKind::Configuration);
}

void MainWindow::on_pushButton_readModule_clicked()
{
    if (!refuseClosedPort())
        startRun(&Conversation::readModule, RunKind::Reading);
}

// "模块当前配置": the module beside the form; "填入表单" puts its values in.
void MainWindow::showModuleReading(const ModuleReading &reading)
{
    if (closing)
        return;
    ModuleReadDialog dialog(reading, formValues(), lockedFields(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int filled = fillFromModule(reading);
    showStatus(QStringLiteral("已把模块的 %1 项设置填入表单").arg(filled));
}

// A press starts afresh: the run under way is abandoned, and the status bar
// keeps saying so beside the new run's first step. The result indicator
// shows the new run under way (the abandoned run has said "stopped"), or the
// refusal of a run that could not start.
void MainWindow::startRun(void (Conversation::*start)(), RunKind kind)
{
    if (refuseDuringRateSearch())
        return;
    const bool abandoning = conversation->isRunning();
    runKind = kind;
    (conversation.get()->*start)();
    const bool started = conversation->isRunning() || !conversation->awaitedCommand().isEmpty();
    if (started)
        resultIndicator->setState(kind == RunKind::CommandMode ? ResultIndicator::State::None
                                                               : ResultIndicator::State::Running);
    if (abandoning && started)
        showStatus(QStringLiteral("配置已中止，重新开始：%1").arg(form->statusBar->currentMessage()));
}

void MainWindow::serialRecv(const QByteArray &batch)
{
    conversation->receive(batch);
}

// An emptied box keeps the last device type.
void MainWindow::on_comboBox_devType_currentIndexChanged(int index)
{
    if (index >= 0 && index <= 2) {
        devType = index;
        remember(QStringLiteral("deviceType"), form->comboBox_devType->itemText(index));
    }
}

void MainWindow::on_comboBox_STA_type_currentIndexChanged(int index)
{
    // Only a static address needs the station's IP row.
    const bool staticAddress = index != 0;
    form->label_19->setVisible(staticAddress);
    form->lineEdit_IP_STA->setVisible(staticAddress);
}

void MainWindow::on_tabWidget_WIFIMode_currentChanged(int)
{
    // The page may be looked at during a run: the run keeps the role it
    // started with.
}

void MainWindow::on_pushButton_clear_clicked()
{
    form->textEdit->clear();
    clearResult();
}

// The view follows the newest line, unless the technician is selecting, and
// stays at the lines' start (time stamp, SEND or RECV, the command) rather
// than the end of a long one.
void MainWindow::on_textEdit_textChanged()
{
    if (form->textEdit->textCursor().hasSelection())
        return;
    form->textEdit->moveCursor(QTextCursor::End);
    form->textEdit->horizontalScrollBar()->setValue(0);
}
