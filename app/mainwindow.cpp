#include "mainwindow.h"

#include "mainwindowform.h"
#include "ratefinder.h"
#include "settingsfile.h"
#include "timing.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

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
    // Narrower than its start, the window would squeeze the transcript.
    setMinimumWidth(width());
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
    for (QLineEdit *uartField : {form->lineEdit_BaudRate, form->lineEdit_CheckBit, form->lineEdit_DataBit,
                                 form->lineEdit_StopBit, form->lineEdit_Flow, form->lineEdit_PackTime})
        uartField->setEnabled(false);
    form->label_19->hide();
    form->lineEdit_IP_STA->hide();

    // A wider window gives its extra width to the transcript: the two form
    // columns keep the width they start with, the least they need.
    const int profileColumn = qMax(form->groupBox->minimumSizeHint().width(),
                                   qMax(form->groupBox_2->minimumWidth(), form->groupBox_2->minimumSizeHint().width()));
    form->groupBox_2->setMaximumWidth(profileColumn);
    form->groupBox_3->setMaximumWidth(form->groupBox_3->minimumSizeHint().width());
    form->gridLayout->setColumnStretch(2, 1);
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
    connect(conversation.get(), &Conversation::answerOverdue, this, &MainWindow::answerOverdue);
    connect(conversation.get(), &Conversation::finished, this, &MainWindow::reportOutcome);
}

void MainWindow::on_pushButton_commandMode_clicked()
{
    if (!refuseClosedPort())
        startRun(&Conversation::enterCommandMode);
}

void MainWindow::on_pushButton_confirm_clicked()
{
    if (!refuseClosedPort() && !refuseMissingProfile())
        startRun(&Conversation::configure);
}

void MainWindow::on_pushButton_confirm_auto_clicked()
{
    if (!refuseClosedPort() && !refuseMissingProfile())
        startRun(&Conversation::configureAutomatically);
}

void MainWindow::on_pushButton_checkStatus_clicked()
{
    if (!refuseClosedPort())
        startRun(&Conversation::checkStatus);
}

// A press starts afresh: the run under way is abandoned, and the status bar
// keeps saying so beside the new run's first step.
void MainWindow::startRun(void (Conversation::*start)())
{
    if (refuseDuringRateSearch())
        return;
    const bool abandoning = conversation->isRunning();
    (conversation.get()->*start)();
    const bool started = conversation->isRunning() || !conversation->awaitedCommand().isEmpty();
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
    if (index >= 0 && index <= 2)
        devType = index;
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
