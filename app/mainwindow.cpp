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
    configStep = 0;
    errCount = 0;
    checkMode = 0;
    devType = 0;
    wifiMode = 1; // the form starts on the "STA模式" page
    pauses = {Timing::retryMs, Timing::restartWaitMs, Timing::commandModeSettleMs};
    pollMs = Timing::pollMs;

    serialPort = std::make_unique<QSerialPort>();
    connect(serialPort.get(), &QSerialPort::errorOccurred, this, &MainWindow::onSerialError);

    refreshPortList();
    connect(form->comboBox_serialPort, &PortComboBox::aboutToShowPopup, this, &MainWindow::refreshPortList);
    setUpTranscriptSaving();

    recvTimer = std::make_unique<QTimer>();
    connect(recvTimer.get(), &QTimer::timeout, this, &MainWindow::serialDataBack);
    answerWatch = std::make_unique<QTimer>();
    answerWatch->setSingleShot(true);
    answerWatch->setTimerType(Qt::PreciseTimer); // never a notice before its time
    connect(answerWatch.get(), &QTimer::timeout, this, &MainWindow::noticeMissingAnswer);

    form->pushButton_openSerialPort->setEnabled(true);
    form->pushButton_closeSerialPort->setEnabled(false);
    // The module's UART values come only from a profile, never from typing.
    for (QLineEdit *uartField : {form->lineEdit_BaudRate, form->lineEdit_CheckBit, form->lineEdit_DataBit,
                                 form->lineEdit_StopBit, form->lineEdit_Flow, form->lineEdit_PackTime})
        uartField->setEnabled(false);
    form->label_19->hide();
    form->lineEdit_IP_STA->hide();
}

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

void MainWindow::on_tabWidget_WIFIMode_currentChanged(int index)
{
    wifiMode = index == 0 ? 0 : 1;
}

void MainWindow::on_pushButton_clear_clicked()
{
    form->textEdit->clear();
}

void MainWindow::on_textEdit_textChanged()
{
    form->textEdit->moveCursor(QTextCursor::End);
}
