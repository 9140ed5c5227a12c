// The window as it first shows, and its small reactions.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>
#include <QSerialPortInfo>

class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void captions_data();
    void captions();
    void comboItems_data();
    void comboItems();
    void extraPorts_data();
    void extraPorts();
    void sizeConstraints_data();
    void sizeConstraints();
    void startState();
    void startPageFromSettings_data();
    void startPageFromSettings();
    void stationAddressRow();
    void deviceType_data();
    void deviceType();
    void wifiRoleTab();
    void clearKeepsState();
    void transcriptFollowsItsEnd();
    void retranslateKeepsSelections();
    void portListIsReadOnOpening();
    void savingTheTranscript();

    void firstStartSize_data();
    void firstStartSize();
    void firstStartShowsAWholeEntry();
    void portBoxKeepsItsWidth();
    void buttonsExplainThemselves();
    void rememberedBetweenStarts();
    void placeOffEveryScreenIsNotRestored();
    void portIsNamedAsTheBoxNamesIt();
    void fileThatIsNoPort();
};

namespace {

// Gives the caption a person reads for a widget, trying group box title, button text and label
// text in turn; anything else is taken to be a tab page and yields an empty string when it is not
// one.
QString caption(QWidget *widget)
{
    if (auto *box = qobject_cast<QGroupBox *>(widget))
        return box->title();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    // A tab page: its title in its tab widget.
    auto *tabs = qobject_cast<QTabWidget *>(widget->parentWidget()->parentWidget());
    // indexOf gives -1 for a widget that is not a page, and tabText then returns an empty string,
    // so the comparison fails rather than crashing.
    return tabs ? tabs->tabText(tabs->indexOf(widget)) : QString();
}

} // namespace

// Each row pairs an object name with the Qt class it must have and its caption. The class check
// keeps a renamed or retyped widget from passing on text alone.
void TestForm::captions_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");

    const QList<std::array<const char *, 3>> rows{
        {"groupBox", "QGroupBox", "串口设置"},
        {"groupBox_2", "QGroupBox", "配置选择区"},
        {"groupBox_3", "QGroupBox", "参数配置区"},
        {"groupBox_4", "QGroupBox", "配置结果区"},
        {"groupBox_5", "QGroupBox", "WIFI模式"},
        {"groupBox_6", "QGroupBox", "串口设置"},
        {"groupBox_7", "QGroupBox", "网络端口设置"},
        {"tabWidgetPage1", "QWidget", "手动配置"},
        {"tabWidgetPage2", "QWidget", "自动配置"},
        {"tab", "QWidget", "AP模式"},
        {"tab_2", "QWidget", "STA模式"},
        {"pushButton_openSerialPort", "QPushButton", "打开串口"},
        {"pushButton_closeSerialPort", "QPushButton", "关闭串口"},
        {"pushButton_defaultAP_Cfg", "QPushButton", "厂家默认AP配置"},
        {"pushButton_defaultSTA_Cfg", "QPushButton", "厂家默认STA配置"},
        {"pushButton_customAP", "QPushButton", "自定义AP配置"},
        {"pushButton_customSTA", "QPushButton", "自定义STA配置"},
        {"pushButton_commandMode", "QPushButton", "进入命令模式"},
        {"pushButton_confirm", "QPushButton", "一键配置(&C)"},
        {"pushButton_readModule", "QPushButton", "读取模块配置"},
        {"pushButton_checkStatus", "QPushButton", "配置确认"},
        {"pushButton_confirm_auto", "QPushButton", "一键配置(&C)"},
        {"pushButton_clear", "QPushButton", "清空"},
        {"label", "QLabel", "串口号"},
        {"label_2", "QLabel", "波特率"},
        {"label_13", "QLabel", "配置模块"},
        {"label_3", "QLabel", "WIFI名称"},
        {"label_5", "QLabel", "WIFI密码"},
        {"label_6", "QLabel", "IP地址"},
        {"label_4", "QLabel", "掩码"},
        {"label_18", "QLabel", "WIFI名称"},
        {"label_21", "QLabel", "WIFI密码"},
        {"label_20", "QLabel", "获取方式"},
        {"label_19", "QLabel", "IP地址"},
        {"label_22", "QLabel", "掩码"},
        {"label_23", "QLabel", "网关"},
        {"label_7", "QLabel", "波特率   "},
        {"label_8", "QLabel", "数据位  "},
        {"label_10", "QLabel", "校验位   "},
        {"label_9", "QLabel", "停止位  "},
        {"label_12", "QLabel", "流控     "},
        {"label_11", "QLabel", "打包间隔"},
        {"label_24", "QLabel", "ms"},
        {"label_15", "QLabel", "协议类型"},
        {"label_17", "QLabel", "端口号"},
        {"label_16", "QLabel", "IP地址"},
    };
    // The object name doubles as the row tag. Names and class names are ASCII and read as Latin-1.
    // Captions are Chinese and read as UTF-8, so the source file must stay UTF-8 encoded.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]) << QString::fromUtf8(row[2]);
}

void TestForm::captions()
{
    QFETCH(QString, objectName);
    QFETCH(QString, className);
    QFETCH(QString, text);
    WorkDir dir;
    MainWindow window;
    // findChild searches recursively, so widgets nested in group boxes and tab pages are found
    // from the window.
    auto *widget = window.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(caption(widget), text);
}

// The port row has an empty list because its items depend on the machine. It is still run for the
// current-index check below.
void TestForm::comboItems_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("port") << "comboBox_serialPort" << QStringList();
    QTest::newRow("baud") << "comboBox_bitRate" << QStringList{"9600", "19200", "38400", "57600", "115200"};
    QTest::newRow("device") << "comboBox_devType" << QStringList{"环境参数测试仪", "HKT-330", "USR-W610"};
    QTest::newRow("addressing") << "comboBox_STA_type" << QStringList{"DHCP", "STATIC"};
    QTest::newRow("protocol") << "comboBox_ProtocolType" << QStringList{"TCP", "UDP"};
}

void TestForm::comboItems()
{
    QFETCH(QString, objectName);
    QFETCH(QStringList, items);
    WorkDir dir;
    MainWindow window;
    auto *combo = window.findChild<QComboBox *>(objectName);
    QVERIFY(combo);
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    // The serial ports of this machine, if any, are whatever the platform lists.
    if (objectName != QLatin1String("comboBox_serialPort"))
        QCOMPARE(shown, items);
    // QComboBox selects its first item as soon as one is added and has index -1 while empty. Every
    // box, the port box included, must therefore start on its first entry, or on none when the
    // machine lists no ports.
    QCOMPARE(combo->currentIndex(), combo->count() ? 0 : -1);
}

// The null and the empty variable must both add nothing. A null QByteArray unsets the variable,
// while the empty one sets it to an empty value, so the two rows reach different code paths.
void TestForm::extraPorts_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QStringList>("extra");
    QTest::newRow("unset") << QByteArray() << QStringList();
    QTest::newRow("empty") << QByteArray("") << QStringList();
    // Paths are split on ':' and kept in the written order, not sorted, which is why 98 comes
    // before 7.
    QTest::newRow("two paths") << QByteArray("/dev/pts/98:/dev/pts/7") << QStringList{"/dev/pts/98", "/dev/pts/7"};
}

// Ports named in WIFITOOL_EXTRA_PORTS follow the platform's, in their order.
void TestForm::extraPorts()
{
    QFETCH(QByteArray, variable);
    QFETCH(QStringList, extra);
    // The platform list is read here, before the window, so the expected order is the platform's
    // own ports followed by the extra ones.
    QStringList platformPorts;
    for (const QSerialPortInfo &port : QSerialPortInfo::availablePorts())
        platformPorts << port.portName();
    if (variable.isNull())
        qunsetenv("WIFITOOL_EXTRA_PORTS");
    else
        qputenv("WIFITOOL_EXTRA_PORTS", variable);
    // The variable is read while the window is built. Unsetting it straight after keeps later
    // tests in this process from seeing it.
    WorkDir dir;
    MainWindow window;
    qunsetenv("WIFITOOL_EXTRA_PORTS");
    QComboBox *ports = MainWindowProbe(window).form().comboBox_serialPort;
    QStringList shown;
    for (int i = 0; i < ports->count(); ++i)
        shown << ports->itemText(i);
    QCOMPARE(shown, platformPorts + extra);
}

// A maximum of QWIDGETSIZE_MAX means no limit in that direction. A width of -1 is a marker for the
// branch in sizeConstraints that checks the width only after layout.
void TestForm::sizeConstraints_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    const int none = QWIDGETSIZE_MAX;
    QTest::newRow("groupBox") << "groupBox" << QSize(0, 0) << QSize(250, 220);
    // The profile column keeps its start width when the window widens.
    QTest::newRow("groupBox_2") << "groupBox_2" << QSize(200, 0) << QSize(-1, none);
    QTest::newRow("label_13") << "label_13" << QSize(0, 0) << QSize(50, none);
    QTest::newRow("tabWidget") << "tabWidget" << QSize(0, 0) << QSize(none, 150);
    QTest::newRow("tabWidget_WIFIMode") << "tabWidget_WIFIMode" << QSize(221, 0) << QSize(none, none);
    QTest::newRow("lineEdit_WifiName_AP") << "lineEdit_WifiName_AP" << QSize(0, 0) << QSize(110, none);
    QTest::newRow("lineEdit_IP_AP") << "lineEdit_IP_AP" << QSize(110, 0) << QSize(110, none);
    QTest::newRow("lineEdit_Gateway_STA") << "lineEdit_Gateway_STA" << QSize(0, 0) << QSize(110, none);
    QTest::newRow("comboBox_STA_type") << "comboBox_STA_type" << QSize(110, 0) << QSize(110, none);
    QTest::newRow("groupBox_6") << "groupBox_6" << QSize(0, 140) << QSize(none, none);
    QTest::newRow("lineEdit_PackTime") << "lineEdit_PackTime" << QSize(0, 0) << QSize(none, none);
    QTest::newRow("groupBox_7") << "groupBox_7" << QSize(0, 120) << QSize(none, none);
    QTest::newRow("lineEdit_NetIP") << "lineEdit_NetIP" << QSize(110, 0) << QSize(110, none);
}

// Most rows compare fixed limits straight after construction, with no need to show the window.
void TestForm::sizeConstraints()
{
    QFETCH(QString, objectName);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    WorkDir dir;
    MainWindow window;
    auto *widget = window.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    QCOMPARE(widget->minimumSize(), minimum);
    // For the marked row the maximum width is fixed to whatever width layout first gives the
    // column. That width is only known once the window is shown and exposed, so it is compared
    // with the actual width rather than a constant.
    if (maximum.width() < 0) { // as wide as the column starts, no wider
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(widget->maximumWidth(), widget->width());
        QVERIFY(widget->maximumWidth() >= minimum.width());
        QCOMPARE(widget->maximumHeight(), maximum.height());
    } else {
        QCOMPARE(widget->maximumSize(), maximum);
    }
}

// Captures every default a fresh window must have before any user action: title, size, tab pages,
// which controls are enabled or hidden, the probe's counters, and a closed port with a stopped
// receive timer.
void TestForm::startState()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    MainWindowForm &form = probe.form();

    QCOMPARE(window.windowTitle(), QStringLiteral("Wifi配置工具 V1.0.1"));
    QCOMPARE(window.objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window.size(), QSize(830, 642));
    QCOMPARE(form.tabWidget->currentIndex(), 0);
    // The WIFI mode tab starts on page 1, and wifiMode below must agree with it (1).
    QCOMPARE(form.tabWidget_WIFIMode->currentIndex(), 1);

    QVERIFY(form.pushButton_openSerialPort->isEnabled());
    QVERIFY(!form.pushButton_closeSerialPort->isEnabled());
    // The serial parameter fields start disabled while the port buttons allow opening only.
    for (QLineEdit *uart : {form.lineEdit_BaudRate, form.lineEdit_DataBit, form.lineEdit_CheckBit,
                            form.lineEdit_StopBit, form.lineEdit_Flow, form.lineEdit_PackTime})
        QVERIFY2(!uart->isEnabled(), qPrintable(uart->objectName()));
    QVERIFY(form.groupBox_3->isEnabled());
    QVERIFY(form.label_19->isHidden());
    QVERIFY(form.lineEdit_IP_STA->isHidden());
    QVERIFY(!form.lineEdit_Code_STA->isHidden());
    QVERIFY(form.pushButton_checkStatus->isHidden());
    // The check button must stay hidden on the second page as well, not just on the first.
    form.tabWidget->setCurrentIndex(1);
    QVERIFY(form.pushButton_checkStatus->isHidden());

    QCOMPARE(probe.configStep(), 0);
    QCOMPARE(probe.errCount(), 0);
    QCOMPARE(probe.checkMode(), 0);
    QCOMPARE(probe.wifiMode(), 1);
    QCOMPARE(probe.devType(), 0);
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(!probe.recvTimer().isActive());

    // Password fields show their text; the transcript is a record.
    QCOMPARE(form.lineEdit_Password_AP->echoMode(), QLineEdit::Normal);
    QVERIFY(form.textEdit->isReadOnly());
    QVERIFY(form.textEdit->tabChangesFocus());
    QCOMPARE(form.tabWidget_WIFIMode->font().family(), QStringLiteral("Arial"));
    QCOMPARE(form.tabWidget_WIFIMode->font().pointSize(), 9);
    QCOMPARE(form.tabWidget_WIFIMode->styleSheet(),
             QStringLiteral("QTabBar::tab:selected{ background-color: rgb(85, 170, 255) }"));
    QCOMPARE(form.comboBox_devType->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(form.comboBox_devType->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// Only the value 1 under [Config]/AutoMode selects the automatic page. A missing file, key or
// group, a non-number, and out-of-range values 2 and -1 all fall back to page 0.
void TestForm::startPageFromSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("page");
    QTest::newRow("no file") << QByteArray() << 0;
    QTest::newRow("automatic") << QByteArray("[Config]\nAutoMode=1\n") << 1;
    QTest::newRow("manual") << QByteArray("[Config]\nAutoMode=0\n") << 0;
    QTest::newRow("no key") << QByteArray("[Config]\nOther=1\n") << 0;
    QTest::newRow("no group") << QByteArray("[defaultAP]\nAutoMode=1\n") << 0;
    QTest::newRow("not a number") << QByteArray("[Config]\nAutoMode=yes\n") << 0;
    QTest::newRow("no such page") << QByteArray("[Config]\nAutoMode=2\n") << 0;
    QTest::newRow("negative") << QByteArray("[Config]\nAutoMode=-1\n") << 0;
}

void TestForm::startPageFromSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(int, page);
    WorkDir dir;
    // With no settings file written, the no-file row tests the window's behaviour when it finds
    // nothing to read.
    if (!settings.isNull())
        dir.writeSettings(settings);
    MainWindow window;
    QCOMPARE(MainWindowProbe(window).form().tabWidget->currentIndex(), page);
}

// The box starts on DHCP. Switching to STATIC first and then back makes sure both directions emit
// currentIndexChanged, since setting the index it already has would emit nothing.
void TestForm::stationAddressRow()
{
    WorkDir dir;
    MainWindow window;
    MainWindowForm &form = MainWindowProbe(window).form();
    form.comboBox_STA_type->setCurrentIndex(1); // STATIC
    QVERIFY(!form.label_19->isHidden());
    QVERIFY(!form.lineEdit_IP_STA->isHidden());
    form.comboBox_STA_type->setCurrentIndex(0); // DHCP
    QVERIFY(form.label_19->isHidden());
    QVERIFY(form.lineEdit_IP_STA->isHidden());
    // The mask and gateway fields stay visible in DHCP mode; only the IP address row is hidden.
    QVERIFY(!form.lineEdit_Code_STA->isHidden());
    QVERIFY(!form.lineEdit_Gateway_STA->isHidden());
}

// An emptied box has index -1, and devType keeps the last valid value (2) rather than taking -1.
void TestForm::deviceType_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");
    QTest::newRow("HKT-330") << 1 << 1;
    QTest::newRow("USR-W610") << 2 << 2;
    QTest::newRow("emptied box") << -1 << 2;
}

void TestForm::deviceType()
{
    QFETCH(int, index);
    QFETCH(int, expected);
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // The preset to 2 gives the emptied-box row a known value distinct from the start value 0, so
    // keeping it is observable. For the USR-W610 row the following call changes nothing and the
    // value comes from this preset.
    probe.form().comboBox_devType->setCurrentIndex(2);
    if (index < 0)
        probe.form().comboBox_devType->clear();
    else
        probe.form().comboBox_devType->setCurrentIndex(index);
    QCOMPARE(probe.devType(), expected);
}

void TestForm::wifiRoleTab()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    probe.form().tabWidget_WIFIMode->setCurrentIndex(0);
    QCOMPARE(probe.wifiMode(), 0);
    probe.form().tabWidget_WIFIMode->setCurrentIndex(1);
    QCOMPARE(probe.wifiMode(), 1);
}

// The counters are set through the probe to non-default values so the check can show that clearing
// leaves them as they were.
void TestForm::clearKeepsState()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // One received reply gives the transcript exactly one line, so emptying it is observable.
    probe.serialRecv("+ok");
    QCOMPARE(transcriptLines(window).size(), 1);
    probe.setConfigStep(4);
    probe.setErrCount(2);
    probe.setCheckMode(1);
    probe.form().comboBox_devType->setCurrentIndex(2);

    click(window, "pushButton_clear");
    QVERIFY(transcriptLines(window).isEmpty());
    QCOMPARE(probe.configStep(), 4);
    QCOMPARE(probe.errCount(), 2);
    QCOMPARE(probe.checkMode(), 1);
    QCOMPARE(probe.wifiMode(), 1);
    QCOMPARE(probe.devType(), 2);
}

// Receiving must move the cursor to the end even after the user scrolled away, but must not
// destroy a selection the user is making.
void TestForm::transcriptFollowsItsEnd()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    MainWindowProbe probe(window);
    QTextEdit *transcript = probe.form().textEdit;
    // A hundred lines make the transcript taller than its viewport, so the vertical scroll bar has
    // a range to scroll back from.
    for (int i = 0; i < 100; ++i)
        probe.serialRecv("AT+NOTHING" + QByteArray::number(i));
    transcript->verticalScrollBar()->setValue(0); // the user scrolls up
    probe.serialRecv("AT+Z");
    // QTextDocument::characterCount includes the final paragraph separator, so the last valid
    // cursor position is one less.
    QCOMPARE(transcript->textCursor().position(), transcript->document()->characterCount() - 1);
    QVERIFY(!transcript->textCursor().hasSelection());
    QVERIFY(transcript->verticalScrollBar()->value() > 0);
    // The newest line is in view, from its start.
    const QRect line = transcript->cursorRect();
    // cursorRect is in viewport coordinates, so a rectangle within 0 and the viewport height means
    // the newest line is visible.
    QVERIFY(line.top() >= 0 && line.bottom() <= transcript->viewport()->height());
    QCOMPARE(transcript->horizontalScrollBar()->value(), 0);

    // A selection the technician is making stays while lines come in.
    transcript->moveCursor(QTextCursor::Start);
    // Selects the first line with a keep-anchor move, standing in for a user dragging over it.
    transcript->moveCursor(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QString selected = transcript->textCursor().selectedText();
    probe.serialRecv("AT+WMODE");
    // The selection is unchanged, yet the new line was still appended at the end.
    QCOMPARE(transcript->textCursor().selectedText(), selected);
    QVERIFY(transcript->toPlainText().endsWith(QLatin1String("AT+WMODE")));
}

// Retranslating must reset captions without touching the user's choices or the runtime-added port
// entries.
void TestForm::retranslateKeepsSelections()
{
    WorkDir dir;
    MainWindow window;
    MainWindowForm &form = MainWindowProbe(window).form();
    // A port added at runtime is not part of the form's translated items, so it must survive
    // retranslation and stay last.
    form.comboBox_serialPort->addItem(QStringLiteral("/dev/pts/99"));
    form.comboBox_bitRate->setCurrentIndex(4);
    form.comboBox_ProtocolType->setCurrentIndex(1);
    // Changing the caption to "x" lets the check prove that retranslateForm rewrote it.
    form.pushButton_clear->setText(QStringLiteral("x"));
    form.retranslateForm(&window);
    QCOMPARE(form.comboBox_bitRate->currentText(), QStringLiteral("115200"));
    QCOMPARE(form.comboBox_ProtocolType->currentText(), QStringLiteral("UDP"));
    QCOMPARE(form.comboBox_serialPort->findText(QStringLiteral("/dev/pts/99")), form.comboBox_serialPort->count() - 1);
    QCOMPARE(form.pushButton_clear->text(), QStringLiteral("清空"));
}

// A port plugged in after the start shows when the list opens; the chosen
// port stays chosen.
void TestForm::portListIsReadOnOpening()
{
    // The extra-port variable stays set while the window is built so that /dev/pts/98 is listed
    // and can be chosen.
    WorkDir dir;
    qputenv("WIFITOOL_EXTRA_PORTS", "/dev/pts/98");
    MainWindow window;
    window.show();
    auto *ports = MainWindowProbe(window).form().comboBox_serialPort;
    ports->setCurrentIndex(ports->findText(QStringLiteral("/dev/pts/98")));

    // Changing the variable after construction simulates a port appearing later. The list must be
    // reread when the popup opens, not only at start.
    qputenv("WIFITOOL_EXTRA_PORTS", "/dev/pts/97:/dev/pts/98");
    ports->showPopup();
    ports->hidePopup();
    qunsetenv("WIFITOOL_EXTRA_PORTS");
    QVERIFY(ports->findText(QStringLiteral("/dev/pts/97")) >= 0);
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/pts/98"));
    // Each port item carries its full name in the tool-tip role, and that data follows the kept
    // selection.
    QCOMPARE(ports->itemData(ports->currentIndex(), Qt::ToolTipRole).toString(), QStringLiteral("/dev/pts/98"));
}

// The file holds the transcript as shown, in UTF-8; the dialog is bypassed,
// not the writing.
void TestForm::savingTheTranscript()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // The first reply has non-ASCII text and a trailing CR LF, checking UTF-8 writing and what the
    // transcript shows.
    probe.serialRecv("+ok=中文网络\r\n");
    probe.serialRecv("+ERR=-4");
    auto *save = window.findChild<QAction *>(QStringLiteral("action_saveTranscript"));
    QVERIFY(save);
    QCOMPARE(save->text(), QStringLiteral("保存记录…"));
    QCOMPARE(save->shortcut(), QKeySequence(QKeySequence::Save));

    const QString fileName = dir.path() + QStringLiteral("/记录.txt");
    probe.saveTranscriptTo(fileName);
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file is the plain transcript text followed by exactly one newline.
    QCOMPARE(QString::fromUtf8(file.readAll()), probe.form().textEdit->toPlainText() + QLatin1Char('\n'));
    QVERIFY(probe.form().textEdit->toPlainText().contains(QStringLiteral("RECV:+ok=中文网络")));
    QVERIFY(probe.form().statusBar->currentMessage().startsWith(QStringLiteral("记录已保存")));

    // The failing save raises a modal box. ModalCatcher records its text, and exactly one box must
    // appear.
    ModalCatcher boxes;
    // The folder does not exist, so opening the file fails and the failure path runs.
    probe.saveTranscriptTo(dir.path() + QStringLiteral("/no/such/folder.txt"));
    QVERIFY(probe.form().statusBar->currentMessage().startsWith(QStringLiteral("无法保存记录")));
    QCOMPARE(boxes.texts.size(), 1);
}

// A first start widens the window for the transcript only when the screen
// has the room for all of it; otherwise the specified size.
void TestForm::firstStartSize_data()
{
    QTest::addColumn<int>("shortfall");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");
    // Worked numbers: 830 + 260 = 1090. A screen 1090 wide fits exactly and gives the wide size,
    // while 1089 is a pixel short and keeps 830. A height of 600 is below 642, so the size falls
    // back even on a wide screen.
    QTest::newRow("wide screen") << 260 << QSize(1920, 1040) << QSize(1090, 642);
    QTest::newRow("just wide enough") << 260 << QSize(1090, 642) << QSize(1090, 642);
    QTest::newRow("a pixel short") << 260 << QSize(1089, 900) << QSize(830, 642);
    QTest::newRow("too low") << 260 << QSize(1920, 600) << QSize(830, 642);
    // A negative shortfall means the transcript already fits at 830, so nothing is widened.
    QTest::newRow("nothing lacking") << -40 << QSize(1920, 1040) << QSize(830, 642);
}

void TestForm::firstStartSize()
{
    QFETCH(int, shortfall);
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    // firstStartSize is a static function of the base size, the shortfall and the available area,
    // so it is tested without any window.
    QCOMPARE(MainWindow::firstStartSize(QSize(830, 642), shortfall, available), expected);
}

// With nothing remembered the window opens at the size the screen allows: a
// stamped entry of the widest kind shows whole beside the vertical scroll bar
// at the wide size, and does not at a few pixels less (the form's columns
// keep their widths).
void TestForm::firstStartShowsAWholeEntry()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // The live shortfall and screen feed the same function, so the check holds on any test screen.
    const int shortfall = probe.transcriptShortfall();
    const QSize available = window.screen()->availableGeometry().size();
    const QSize start = window.size();
    QCOMPARE(start, MainWindow::firstStartSize(QSize(830, 642), shortfall, available));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing must not change the size chosen at construction.
    QCOMPARE(window.size(), start);

    QTextEdit *transcript = probe.form().textEdit;
    for (int i = 0; i < 60; ++i)
        transcript->append(QStringLiteral("[16:13:42]RECV:+ok"));
    // The last entry is the widest kind. Sixty shorter lines before it make the vertical scroll
    // bar appear, and that bar narrows the text area.
    transcript->append(QStringLiteral("[16:13:43]SEND:AT+NETP=TCP,SERVER,8899,10.10.100.254"));
    // Resizes to the width and reports whether the transcript scrolls sideways. A resize the
    // window system refuses counts as scrolling, so a refused widening fails the !scrolls check
    // instead of passing by accident.
    const auto scrolls = [&](int width) {
        window.resize(width, 642);
        const bool resized = QTest::qWaitFor([&] { return window.width() == width; });
        QCoreApplication::processEvents();
        return !resized || transcript->horizontalScrollBar()->maximum() > 0;
    };
    QVERIFY(shortfall > 0); // the specified width is too narrow
    QVERIFY(scrolls(830));
    QVERIFY(!scrolls(830 + shortfall));
    // The window really reached the wide size, so the passing check above measured it.
    QCOMPARE(window.width(), 830 + shortfall);
    QVERIFY(transcript->verticalScrollBar()->isVisible());
    // Eight pixels less brings horizontal scrolling back, showing the wide size is the least that
    // shows the entry whole.
    QVERIFY(scrolls(830 + shortfall - 8));
}

// A long port name neither widens the box nor the form: the box shows it
// shortened, and whole in its tool tip.
void TestForm::portBoxKeepsItsWidth()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainWindowForm &form = MainWindowProbe(window).form();
    PortComboBox *ports = form.comboBox_serialPort;
    // Widths are taken after exposure, when layout has settled, as the baseline for the long name.
    const int boxWidth = ports->width();
    const int formWidth = form.groupBox->width();
    const int transcriptWidth = form.textEdit->width();

    const QString longName = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    ports->addItem(longName);
    ports->setCurrentIndex(ports->count() - 1);
    // Lets layout react to the new current item before widths are compared again.
    QCoreApplication::processEvents();
    QCOMPARE(ports->width(), boxWidth);
    QCOMPARE(form.groupBox->width(), formWidth);
    QCOMPARE(form.textEdit->width(), transcriptWidth);
    const QString shown = ports->shownText();
    // U+2026 is the ellipsis character. The shortened text must keep the start of the path and fit
    // within the box's width.
    QVERIFY2(shown.contains(QChar(0x2026)) && shown.startsWith(QLatin1String("/dev")), qPrintable(shown));
    QVERIFY(ports->fontMetrics().horizontalAdvance(shown) <= ports->width());
    QVERIFY2(ports->toolTip().contains(longName), qPrintable(ports->toolTip()));

    // A short name is shown whole, with the same text as its tool tip.
    ports->addItem(QStringLiteral("/dev/pts/3"));
    ports->setCurrentIndex(ports->count() - 1);
    QCOMPARE(ports->shownText(), QStringLiteral("/dev/pts/3"));
    QCOMPARE(ports->toolTip(), QStringLiteral("/dev/pts/3"));
}

// Every button says what it does; the window has its icon; Alt+C presses the
// 一键配置 of the tab shown, only that one.
void TestForm::buttonsExplainThemselves()
{
    WorkDir dir;
    MainWindow window;
    // Checks every QPushButton found under the window, including those on hidden tab pages.
    for (QPushButton *button : window.findChildren<QPushButton *>())
        QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(!window.windowIcon().pixmap(32, 32).isNull());

    MainWindowForm &form = MainWindowProbe(window).form();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Shortcuts reach only the active window, so it is activated before the key press.
    QApplication::setActiveWindow(&window);
    // Both confirm buttons carry the &C mnemonic. With page 1 shown, only the automatic one may
    // react.
    form.tabWidget->setCurrentIndex(1);
    QSignalSpy manual(form.pushButton_confirm, &QPushButton::clicked);
    QSignalSpy automatic(form.pushButton_confirm_auto, &QPushButton::clicked);
    ModalCatcher boxes; // no profile yet: "请先选择一个配置"
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // QTRY_COMPARE waits because the press may be delivered through the event loop.
    QTRY_COMPARE(automatic.count(), 1);
    QCOMPARE(manual.count(), 0);
}

// Size and place, port, rate, device type, the last profile and the save
// folder come back at the next start, from the user's configuration folder;
// settings.ini is left as it was, and nothing is sent at the start.
void TestForm::rememberedBetweenStarts()
{
    // The fixture supplies a port via line.slavePath(). The first window is built inside the block
    // so it is destroyed before the second starts.
    LineFixture fx;
    const QByteArray ini("[customAP]\nWifiName=Bench-7\n");
    // The ini holds a custom AP profile whose WIFI name must come back later, and its bytes must
    // stay unchanged.
    fx.startWindow(ini, false);
    const QString records = fx.dir.path() + QStringLiteral("/records");
    QVERIFY(QDir().mkpath(records));
    {
        MainWindow &window = *fx.window;
        MainWindowForm &form = fx.probe->form();
        form.comboBox_bitRate->setCurrentIndex(form.comboBox_bitRate->findText(QStringLiteral("38400")));
        openPort(window, fx.line.slavePath());
        QVERIFY(fx.probe->serialPort().isOpen());
        form.comboBox_devType->setCurrentIndex(2);
        click(window, "pushButton_customAP");
        fx.probe->serialRecv("+ok");
        // Saving into records makes that folder the remembered save folder for the dialog check
        // below.
        fx.probe->saveTranscriptTo(records + QStringLiteral("/unit-1.txt"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(1000, 700);
        window.move(40, 30);
        QTRY_COMPARE(window.size(), QSize(1000, 700));
        QTRY_COMPARE(window.pos(), QPoint(40, 30));
        QVERIFY(window.close());
        // The probe is reset before the window it was built on.
        fx.probe.reset();
        fx.window.reset();
    }
    QVERIFY(QFile::exists(fx.dir.configHome() + QStringLiteral("/wificonfig/wificonfig.conf")));
    QFile file(fx.dir.settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), ini);
    // Called with 0 here to take what has arrived on the line before the second window starts, so
    // the later wire(300) sees only that window's output.
    fx.wire(0);

    // The port is listed for this window only. The variable is unset before the window without,
    // which then cannot find it.
    qputenv("WIFITOOL_EXTRA_PORTS", QFile::encodeName(fx.line.slavePath()));
    MainWindow window;
    qunsetenv("WIFITOOL_EXTRA_PORTS");
    MainWindowProbe probe(window);
    MainWindowForm &form = probe.form();
    QCOMPARE(form.comboBox_serialPort->currentText(), fx.line.slavePath());
    QCOMPARE(form.comboBox_bitRate->currentText(), QStringLiteral("38400"));
    QCOMPARE(form.comboBox_devType->currentText(), QStringLiteral("USR-W610"));
    QCOMPARE(probe.devType(), 2);
    // wifiMode 0 follows from the restored custom AP profile, not from the start default of 1.
    QCOMPARE(probe.wifiMode(), 0);
    QCOMPARE(form.lineEdit_WifiName_AP->text(), QStringLiteral("Bench-7"));
    QVERIFY(form.groupBox_3->isEnabled());
    QCOMPARE(form.statusBar->currentMessage(), QStringLiteral("已载入上次的配置：自定义AP配置"));
    // As it was where the screen has the room (1024 x 768), else as large as
    // the screen and the form allow.
    const QSize available = window.screen()->availableGeometry().size();
    // Worked examples: on 1920x1040 this gives 1000x700. On 900x600 the bounded size is 900x600,
    // and it already meets the minimum. On 800x600 it is bounded to 800x600 and then widened to
    // 830x600.
    QCOMPARE(window.size(), QSize(1000, 700).boundedTo(available).expandedTo(QSize(830, 0)));
    QCOMPARE(window.pos(), QPoint(40, 30));
    // The remembered port is selected but not opened, and wire(300) shows nothing was written
    // within 300 ms.
    QVERIFY(!probe.serialPort().isOpen());
    QVERIFY(fx.wire(300).isEmpty());

    // The save dialog opens in the folder of the last save.
    QString dialogFolder;
    // The file dialog runs its own modal loop, so a repeating timer inside that loop reads its
    // folder and rejects it, letting trigger return.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            dialogFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    poll.start(20);
    // Gives the transcript content before the save action is triggered.
    probe.serialRecv("+ok");
    window.findChild<QAction *>(QStringLiteral("action_saveTranscript"))->trigger();
    QCOMPARE(dialogFolder, QDir(records).absolutePath());

    // A port that is gone is not chosen; a profile loaded by the start
    // counts as chosen: a run may start.
    MainWindow without;
    // Without the extra-port variable the remembered port is not listed, so it cannot be selected.
    QVERIFY(MainWindowProbe(without).form().comboBox_serialPort->findText(fx.line.slavePath()) < 0);
}

// A place on no screen (a monitor since unplugged) is left to the platform;
// a remembered size smaller than the window allows grows to its minimum, a
// larger one than the screen shrinks to it.
void TestForm::placeOffEveryScreenIsNotRestored()
{
    WorkDir dir;
    {
        // The QSettings objects are scoped so they are destroyed, and write the file, before a
        // window reads it.
        QSettings memory(MainWindow::rememberedFile(), QSettings::IniFormat);
        memory.setValue(QStringLiteral("size"), QSize(300, 700));
        memory.setValue(QStringLiteral("position"), QPoint(-5000, 9000));
    }
    {
        MainWindow window;
        // A remembered width of 300 is below the form's minimum, so it grows to 830. The
        // off-screen position is not applied.
        QCOMPARE(window.size().width(), 830);
        QVERIFY(window.pos() != QPoint(-5000, 9000));
    }
    // The temporary QSettings is destroyed at the end of the statement, writing the oversized
    // value before the next window reads it.
    QSettings(MainWindow::rememberedFile(), QSettings::IniFormat).setValue(QStringLiteral("size"), QSize(9000, 9000));
    MainWindow window;
    const QSize available = window.screen()->availableGeometry().size();
    // 9000x9000 shrinks to the available area, but the width never goes below 830.
    QCOMPARE(window.size(), QSize(qMax(830, available.width()), available.height()));
}

// The status bar says the port as the box does ("/dev/pts/3", not "pts/3");
// a message wider than the bar is whole in its tool tip.
void TestForm::portIsNamedAsTheBoxNamesIt()
{
    LineFixture fx;
    fx.startWindow();
    MainWindowForm &form = fx.probe->form();
    // The status text uses the full port path, matching the box's current text.
    QCOMPARE(form.statusBar->currentMessage(), QStringLiteral("串口已打开：") + form.comboBox_serialPort->currentText());
    QCOMPARE(form.comboBox_serialPort->currentText(), fx.line.slavePath());
    const QString longMessage = QStringLiteral("模块无应答：AT+UART=9600,8,1,NONE,NFC（请检查串口、波特率和模块是否通电）");
    fx.probe->showStatus(longMessage);
    // The status bar's tool tip carries the full message.
    QCOMPARE(form.statusBar->toolTip(), longMessage);
}

// A regular file picked as the port: the message says it is no serial port
// and what to pick instead, not only the system's ioctl error.
void TestForm::fileThatIsNoPort()
{
    WorkDir dir;
    // Writing the settings file gives a regular file that exists at a known path to pick as the
    // port.
    dir.writeSettings("[Config]\n");
    MainWindow window;
    openPort(window, dir.settingsPath());
    MainWindowForm &form = MainWindowProbe(window).form();
    const QString message = form.statusBar->currentMessage();
    QVERIFY2(message.startsWith(QStringLiteral("无法打开串口 ") + dir.settingsPath()), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("不是串口设备")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("/dev/ttyUSB0")), qPrintable(message));
    // The same message is also the last transcript entry.
    QCOMPARE(transcriptEntries(window).last(), message);
}

// QTEST_MAIN creates the application object and runs every private slot as a test in declaration
// order.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
