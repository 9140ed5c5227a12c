#include "mainwindow.h"

#include "mainwindowform.h"
#include "settingsfile.h"
#include "timing.h"

#include <QSettings>
#include <QTimer>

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
}

MainWindow::~MainWindow() = default;

void MainWindow::initWindow()
{
    pollMs = Timing::pollMs;
    conversation = std::make_unique<Conversation>();
    connectConversation();

    serialPort = std::make_unique<QSerialPort>();
    connect(serialPort.get(), &QSerialPort::errorOccurred, this, &MainWindow::onSerialError);

    refreshPortList();
    connect(form->comboBox_serialPort, &PortComboBox::aboutToShowPopup, this, &MainWindow::refreshPortList);
    setUpTranscriptSaving();

    recvTimer = std::make_unique<QTimer>();
    connect(recvTimer.get(), &QTimer::timeout, this, &MainWindow::serialDataBack);

    form->pushButton_openSerialPort->setEnabled(true);
    form->pushButton_closeSerialPort->setEnabled(false);
    // The module's UART values come only from a profile, never from typing.
    for (QLineEdit *uartField : {form->lineEdit_BaudRate, form->lineEdit_CheckBit, form->lineEdit_DataBit,
                                 form->lineEdit_StopBit, form->lineEdit_Flow, form->lineEdit_PackTime})
        uartField->setEnabled(false);
    form->label_19->hide();
    form->lineEdit_IP_STA->hide();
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
        conversation->enterCommandMode();
}

void MainWindow::on_pushButton_confirm_clicked()
{
    if (!refuseClosedPort())
        conversation->configure();
}

void MainWindow::on_pushButton_confirm_auto_clicked()
{
    if (!refuseClosedPort())
        conversation->configureAutomatically();
}

void MainWindow::on_pushButton_checkStatus_clicked()
{
    if (!refuseClosedPort())
        conversation->checkStatus();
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
    // The conversation reads the role page from the form with every command.
}

void MainWindow::on_pushButton_clear_clicked()
{
    form->textEdit->clear();
}

void MainWindow::on_textEdit_textChanged()
{
    form->textEdit->moveCursor(QTextCursor::End);
}
