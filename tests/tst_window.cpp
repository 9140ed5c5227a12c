// The window around a run: one run at a time, a stalled run that ends, the
// port closed or lost mid-run, closing the window mid-run, a form with no
// profile or with refused values, the transcript as a record, Qt's own
// Chinese, and the transcript's width.

#include "mainwindowprobe.h"
#include "modulereaddialog.h"
#include "testsupport.h"
#include "valuecheck.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// Short watches on the answers, shorter fixed pauses (the settling after
// "+++" still longer than the window's poll, the restart wait longer than the
// simulated module's restart): a whole run in seconds.
void shortenPauses(MainWindow &window, int noticeMs, int giveUpMs)
{
    MainWindowProbe probe(window);
    probe.setPauses(100, 2000, 800);
    Conversation::Pauses pauses = probe.conversation().currentPauses();
    pauses.answerNoticeMs = noticeMs;
    pauses.giveUpMs = giveUpMs;
    probe.conversation().setPauses(pauses);
}

QString statusOf(MainWindow &window)
{
    return MainWindowProbe(window).form().statusBar->currentMessage();
}

const QString passed = QStringLiteral("配置完成，确认通过");
using Result = ResultIndicator::State;

// A station module as "读取模块配置" would find it.
ModuleReading stationReading()
{
    ModuleReading reading;
    reading.rolePage = 1;
    const auto add = [&reading](const char *key, const char *field, const char *value) {
        const QString fieldName = QString::fromLatin1(field);
        reading.settings << ModuleSetting{QString::fromLatin1(key), fieldName,
                                          fieldName.isEmpty() ? QStringLiteral("WIFI模式") : fieldLabel(fieldName),
                                          QString::fromUtf8(value)};
    };
    add("WMODE", "", "STA");
    add("BaudRate", "lineEdit_BaudRate", "115200");
    add("PackTime", "lineEdit_PackTime", "20");
    add("Protocol", "comboBox_ProtocolType", "UDP");
    add("NetPort", "lineEdit_NetPort", "8899");
    add("NetIP", "lineEdit_NetIP", "10.10.100.254");
    add("Type", "comboBox_STA_type", "DHCP");
    add("WifiName", "lineEdit_WifiName_STA", "车间-2");
    add("WifiPassword", "lineEdit_Password_STA", "modulekey1");
    return reading;
}
const QString aborted = QStringLiteral("配置已中止");

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void secondPressAbandonsTheRun_data();
    void secondPressAbandonsTheRun();
    void stalledRunEndsWithItsBox();
    void portEndsTheRun_data();
    void portEndsTheRun();
    void commandModeIsSaid();
    void closingAsksDuringARun_data();
    void closingAsksDuringARun();

    void noProfileChosen_data();
    void noProfileChosen();
    void refusedFieldsAreNamedAndMarked();
    void formOrderFollowsTheWindow_data();
    void formOrderFollowsTheWindow();

    void transcriptIsARecord();
    void savingSaysWhatHappened();
    void qtSpeaksChinese();
    void transcriptTakesTheExtraWidth();

    void resultIndicatorFollowsTheRun_data();
    void resultIndicatorFollowsTheRun();
    void resultIndicatorIsCleared();
    void boxIsWideEnoughForItsDetail();
    void readingDialogShowsTheModule();
    void readingFillsTheForm_data();
    void readingFillsTheForm();
};

void TestWindow::initTestCase()
{
    QVERIFY2(MainWindow::installQtTranslations(), "qtbase_zh_CN not found in Qt's translations folder");
}

// A press during a run starts afresh and says that the run before was
// abandoned; a press while the module restarts gets no prompt and ends on
// its own, and the next press configures the module.
void TestWindow::secondPressAbandonsTheRun_data()
{
    QTest::addColumn<QString>("pressAfter"); // the command after which the second press comes
    QTest::addColumn<bool>("secondPasses");
    QTest::newRow("mid-run") << "AT+UARTTE=20" << true;
    QTest::newRow("after AT+Z") << "AT+Z" << false;
}

void TestWindow::secondPressAbandonsTheRun()
{
    QFETCH(QString, pressAfter);
    QFETCH(bool, secondPasses);
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    fixture.module.setRestartTime(1500);
    shortenPauses(window, 1000, 3000);
    BoxPresser boxes;
    click(window, "pushButton_defaultSTA_Cfg");
    click(window, "pushButton_confirm_auto");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.module.commands().contains(pressAfter), 20000);
    if (pressAfter == QLatin1String("AT+Z"))
        QTRY_COMPARE_WITH_TIMEOUT(fixture.module.mode(), SimulatedModule::Mode::Restarting, 2000);

    click(window, "pushButton_confirm_auto");
    QCOMPARE(transcriptEntries(window).filter(QRegularExpression(QStringLiteral("^配置已中止$"))).size(), 1);
    QVERIFY2(statusOf(window).startsWith(aborted), qPrintable(statusOf(window)));
    QVERIFY(MainWindowProbe(window).conversation().isRunning());

    if (!secondPasses) {
        // The restarting module never saw "+++": the run ends, named by it.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, 3000 + 10000);
        QVERIFY2(boxes.texts.first().startsWith(QStringLiteral("模块无应答：+++")), qPrintable(boxes.texts.first()));
        QVERIFY(!MainWindowProbe(window).conversation().isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(fixture.module.mode(), SimulatedModule::Mode::Data, 3000);
        click(window, "pushButton_confirm_auto");
    }
    QTRY_COMPARE_WITH_TIMEOUT(transcriptEntries(window).last(), passed, 30000);
    QCOMPARE(statusOf(window), passed);
    QCOMPARE(boxes.texts.size(), secondPasses ? 0 : 1);
    QCOMPARE(transcriptEntries(window).filter(QRegularExpression(QStringLiteral("^配置已中止$"))).size(), 1);
    QCOMPARE(fixture.module.value(QStringLiteral("WSSSID")), QStringLiteral("lotn"));
}

// The test plays a module that answers its first command late and then goes
// silent: the late answer continues the run, the silence ends it with a box
// naming the command.
void TestWindow::stalledRunEndsWithItsBox()
{
    LineFixture fx;
    fx.startWindow();
    MainWindow &window = *fx.window;
    const int noticeMs = 400;
    const int giveUpMs = 1500;
    shortenPauses(window, noticeMs, giveUpMs);
    BoxPresser boxes;
    click(window, "pushButton_defaultSTA_Cfg");
    click(window, "pushButton_confirm");
    QCOMPARE(fx.wire(), QByteArray("AT+WMODE=STA\r\n"));

    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window).startsWith(QStringLiteral("模块无应答：AT+WMODE=STA")), giveUpMs);
    fx.line.write("+ok\r\n\r\n");
    QByteArray next;
    QTRY_VERIFY_WITH_TIMEOUT(!(next += fx.wire(50)).isEmpty(), 2000);
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    QCOMPARE(next, QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n"));
    QVERIFY(boxes.texts.isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, giveUpMs + 10000);
    QVERIFY2(sinceWrite.elapsed() >= giveUpMs - 400, qPrintable(QString::number(sinceWrite.elapsed())));
    const QString text = boxes.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("模块无应答")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("AT+UART=9600,8,1,NONE,NFC")), qPrintable(text));
    QCOMPARE(boxes.titles.first(), window.windowTitle());
    QCOMPARE(transcriptEntries(window).last(), text);
    QCOMPARE(statusOf(window), text);
    QVERIFY(!MainWindowProbe(window).conversation().isRunning());
    QVERIFY(fx.wire(700).isEmpty());
}

void TestWindow::portEndsTheRun_data()
{
    QTest::addColumn<bool>("inRun");
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QStringList>("statusHolds");
    QTest::newRow("closed, idle") << false << false << QString() << QStringList{"串口已关闭"};
    QTest::newRow("closed mid-run") << true << false << aborted << QStringList{"串口已关闭", aborted};
    QTest::newRow("lost mid-run") << true << true << QStringLiteral("串口已断开：配置未完成")
                                  << QStringList{"串口已断开", "配置未完成"};
}

void TestWindow::portEndsTheRun()
{
    QFETCH(bool, inRun);
    QFETCH(bool, hangUp);
    QFETCH(QString, lastLine);
    QFETCH(QStringList, statusHolds);
    LineFixture fx;
    fx.startWindow();
    MainWindow &window = *fx.window;
    BoxPresser boxes;
    click(window, "pushButton_defaultSTA_Cfg");
    if (inRun) {
        click(window, "pushButton_confirm");
        QCOMPARE(fx.wire(), QByteArray("AT+WMODE=STA\r\n"));
    }
    if (hangUp) {
        fx.line.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!fx.probe->serialPort().isOpen(), 3000);
    } else {
        click(window, "pushButton_closeSerialPort");
    }
    if (!lastLine.isEmpty())
        QVERIFY2(transcriptEntries(window).last().startsWith(lastLine), qPrintable(transcriptEntries(window).last()));
    for (const QString &part : statusHolds)
        QVERIFY2(statusOf(window).contains(part), qPrintable(statusOf(window)));
    QVERIFY(!fx.probe->conversation().isRunning());
    QTest::qWait(700);
    QVERIFY(boxes.texts.isEmpty());
}

void TestWindow::commandModeIsSaid()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    click(window, "pushButton_commandMode");
    QCOMPARE(statusOf(window), QStringLiteral("进入命令模式…"));
    QTRY_COMPARE_WITH_TIMEOUT(statusOf(window), QStringLiteral("已进入命令模式"), 3000);
    QCOMPARE(fixture.module.mode(), SimulatedModule::Mode::Command);
}

void TestWindow::closingAsksDuringARun_data()
{
    QTest::addColumn<bool>("inRun");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("closes");
    QTest::newRow("idle") << false << QString() << true;
    QTest::newRow("run, 取消") << true << QStringLiteral("取消") << false;
    QTest::newRow("run, 退出") << true << QStringLiteral("退出") << true;
}

void TestWindow::closingAsksDuringARun()
{
    QFETCH(bool, inRun);
    QFETCH(QString, press);
    QFETCH(bool, closes);
    LineFixture fx;
    fx.startWindow();
    MainWindow &window = *fx.window;
    window.show();
    click(window, "pushButton_defaultSTA_Cfg");
    if (inRun) {
        click(window, "pushButton_confirm");
        QCOMPARE(fx.wire(), QByteArray("AT+WMODE=STA\r\n"));
    }
    BoxPresser boxes(press);
    // As the window system delivers the close button's request.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.windowHandle()->close();
    QCOMPARE(window.isVisible(), !closes);
    if (inRun) {
        QCOMPARE(boxes.texts, QStringList{"配置尚未完成，确定退出？"});
        QCOMPARE(boxes.titles, QStringList{window.windowTitle()});
        QStringList buttons = boxes.buttons.first();
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"取消", "退出"}));
    } else {
        QVERIFY(boxes.texts.isEmpty());
    }
    QCOMPARE(fx.probe->conversation().isRunning(), !closes);
    if (!closes) { // the run goes on: an answer moves it
        fx.line.write("+ok\r\n\r\n");
        QByteArray next;
        QTRY_COMPARE_WITH_TIMEOUT(next += fx.wire(50), QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n"), 3000);
    }
}

void TestWindow::noProfileChosen_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("manual") << "pushButton_confirm";
    QTest::newRow("automatic") << "pushButton_confirm_auto";
}

// Nothing goes out before a profile fills the form; then the run starts.
void TestWindow::noProfileChosen()
{
    QFETCH(QString, button);
    LineFixture fx;
    fx.startWindow();
    MainWindow &window = *fx.window;
    BoxPresser boxes;
    click(window, qPrintable(button));
    QCOMPARE(boxes.texts, QStringList{"请先选择一个配置"});
    QCOMPARE(boxes.titles, QStringList{window.windowTitle()});
    QCOMPARE(transcriptEntries(window), QStringList{"请先选择一个配置"});
    QCOMPARE(statusOf(window), QStringLiteral("请先选择一个配置"));
    QVERIFY(fx.wire(300).isEmpty());
    QVERIFY(!fx.probe->conversation().isRunning());

    click(window, "pushButton_defaultAP_Cfg");
    click(window, qPrintable(button));
    QVERIFY(!fx.wire(300).isEmpty());
    QCOMPARE(boxes.texts.size(), 1);
}

// Four bad values, named in the form's order in one box, each field framed
// until it changes, the focus on the first.
void TestWindow::refusedFieldsAreNamedAndMarked()
{
    LineFixture fx;
    fx.startWindow("[customSTA]\nWifiName=\nWifiPassword=short\nNetPort=0\nNetIP=10.10.100\n");
    MainWindow &window = *fx.window;
    window.show();
    // Exposed is enough: on a shared X server with no window manager another
    // test's window may hold the input focus. Keys go to the widgets
    // themselves, and the focus is the window's own focus widget.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    BoxPresser boxes;
    click(window, "pushButton_customSTA");
    click(window, "pushButton_confirm");
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY(fx.wire(300).isEmpty());

    const QStringList refused{"lineEdit_WifiName_STA", "lineEdit_Password_STA", "lineEdit_NetPort",
                              "lineEdit_NetIP"};
    const QString text = boxes.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("参数错误：")), qPrintable(text));
    int previous = -1;
    for (const QString &field : refused) {
        const int at = text.indexOf(fieldLabel(field));
        QVERIFY2(at > previous, qPrintable(field + QStringLiteral(" in ") + text));
        previous = at;
    }
    QCOMPARE(transcriptEntries(window).last(), text);
    QCOMPARE(statusOf(window), text);

    const auto marked = [&window] {
        QStringList names;
        for (QWidget *widget : window.findChildren<QWidget *>()) {
            if (widget->styleSheet().contains(QLatin1String("border")))
                names << widget->objectName();
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    QStringList sortedRefused = refused;
    std::sort(sortedRefused.begin(), sortedRefused.end());
    QCOMPARE(marked(), sortedRefused);
    QCOMPARE(window.focusWidget(), window.findChild<QWidget *>(refused.first()));

    QTest::keyClicks(window.focusWidget(), "Lab");
    sortedRefused.removeOne(refused.first());
    QCOMPARE(marked(), sortedRefused);
}

void TestWindow::formOrderFollowsTheWindow_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("AP") << 0;
    QTest::newRow("STA, static") << 1;
}

// The order refusals name the fields in is the order a reader meets them:
// row by row from the top, left before right.
void TestWindow::formOrderFollowsTheWindow()
{
    QFETCH(int, page);
    WorkDir dir;
    MainWindow window;
    MainWindowForm &form = MainWindowProbe(window).form();
    form.tabWidget_WIFIMode->setCurrentIndex(page);
    form.comboBox_STA_type->setCurrentIndex(1);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QPoint previous(-1, -1);
    QString previousName;
    int seen = 0;
    for (const QString &name : MainWindow::fieldsInFormOrder()) {
        auto *field = window.findChild<QWidget *>(name);
        QVERIFY2(field, qPrintable(name));
        if (!field->isVisible())
            continue;
        ++seen;
        const QPoint at = field->mapTo(&window, QPoint(0, 0));
        const bool sameRow = qAbs(at.y() - previous.y()) < field->height() / 2;
        QVERIFY2(sameRow ? at.x() > previous.x() : at.y() > previous.y(),
                 qPrintable(previousName + QStringLiteral(" before ") + name));
        previous = at;
        previousName = name;
    }
    QCOMPARE(seen, page == 0 ? 4 + 9 : 6 + 9);
    // Every field a value check may name has its place.
    for (const char *name : {"lineEdit_BaudRate", "lineEdit_NetIP", "lineEdit_Gateway_STA", "lineEdit_Code_AP"})
        QVERIFY(MainWindow::fieldsInFormOrder().contains(QLatin1String(name)));
}

// Read and copied, never changed by typing; Tab leaves it.
void TestWindow::transcriptIsARecord()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    // Exposed is enough: on a shared X server with no window manager another
    // test's window may hold the input focus. Keys go to the widgets
    // themselves, and the focus is the window's own focus widget.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    MainWindowProbe probe(window);
    QTextEdit *transcript = probe.form().textEdit;
    probe.serialRecv("+ok=lotn");
    const QString recorded = transcript->toPlainText();

    transcript->setFocus();
    QCOMPARE(window.focusWidget(), transcript);
    transcript->moveCursor(QTextCursor::Start);
    QTest::keyClicks(transcript, "note");
    QTest::keyClick(transcript, Qt::Key_Backspace);
    QTest::keyClick(transcript, Qt::Key_Return);
    QCOMPARE(transcript->toPlainText(), recorded);
    QVERIFY(transcript->isReadOnly());

    QTest::keyClick(transcript, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(transcript, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), recorded);
    QCOMPARE(transcript->toPlainText(), recorded);

    QTest::keyClick(transcript, Qt::Key_Tab);
    QVERIFY(window.focusWidget() != transcript);
    QCOMPARE(transcript->toPlainText(), recorded);
}

// An empty transcript is not saved and a failed save is a box; a saved file
// holds the record.
void TestWindow::savingSaysWhatHappened()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    BoxPresser boxes;
    auto *save = window.findChild<QAction *>(QStringLiteral("action_saveTranscript"));
    save->trigger(); // nothing recorded yet: no file dialog
    QCOMPARE(boxes.texts, QStringList{"记录为空，未保存"});
    QCOMPARE(statusOf(window), QStringLiteral("记录为空，未保存"));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    probe.serialRecv("+ok");
    probe.saveTranscriptTo(dir.path() + QStringLiteral("/no/such/folder.txt"));
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY2(boxes.texts.last().startsWith(QStringLiteral("无法保存记录")), qPrintable(boxes.texts.last()));
    QCOMPARE(boxes.titles, (QStringList{window.windowTitle(), window.windowTitle()}));
    QVERIFY(statusOf(window).startsWith(QStringLiteral("无法保存记录")));

    probe.saveTranscriptTo(dir.path() + QStringLiteral("/记录.txt"));
    QCOMPARE(boxes.texts.size(), 2);
    QVERIFY(statusOf(window).startsWith(QStringLiteral("记录已保存")));
}

// Context menu, file dialog and box buttons in Chinese.
void TestWindow::qtSpeaksChinese()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    MainWindowProbe probe(window);
    probe.serialRecv("+ok");

    std::unique_ptr<QMenu> menu(probe.form().textEdit->createStandardContextMenu());
    QStringList menuTexts;
    for (QAction *action : menu->actions())
        menuTexts << action->text();
    QVERIFY2(menuTexts.join(QLatin1Char('|')).contains(QStringLiteral("复制")), qPrintable(menuTexts.join('|')));
    QVERIFY2(!menuTexts.join(QLatin1Char('|')).contains(QLatin1String("Copy")), qPrintable(menuTexts.join('|')));

    // The file dialog of "保存记录…": its buttons, then cancelled.
    QStringList dialogButtons;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QPushButton *>(button))
                dialogButtons << button->text();
        }
        dialog->reject();
    });
    poll.start(20);
    window.findChild<QAction *>(QStringLiteral("action_saveTranscript"))->trigger();
    poll.stop();
    QVERIFY2(dialogButtons.contains(QStringLiteral("取消")), qPrintable(dialogButtons.join('|')));
    QVERIFY2(!dialogButtons.contains(QLatin1String("Cancel")), qPrintable(dialogButtons.join('|')));

    // A box: the window's name as its title, Chinese on its button.
    BoxPresser boxes;
    probe.saveTranscriptTo(dir.path() + QStringLiteral("/no/such/folder.txt"));
    QCOMPARE(boxes.titles, QStringList{"Wifi配置工具 V1.0.1"});
    QCOMPARE(boxes.buttons.first(), QStringList{"确定"});
}

// The form keeps its start width; every pixel more goes to the transcript,
// which is never narrower than at the start, and keeps each entry on one
// line.
void TestWindow::transcriptTakesTheExtraWidth()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MainWindowForm &form = MainWindowProbe(window).form();
    QCOMPARE(window.size(), QSize(830, 642));
    const int ports = form.groupBox->width();
    const int parameters = form.groupBox_3->width();
    const int transcriptAtStart = form.textEdit->width();

    window.resize(1230, 642);
    QTRY_COMPARE(window.width(), 1230);
    QTRY_COMPARE(form.textEdit->width(), transcriptAtStart + 400);
    QCOMPARE(form.groupBox->width(), ports);
    QCOMPARE(form.groupBox_3->width(), parameters);

    window.resize(400, 642);
    QTRY_COMPARE(window.width(), 830);
    QTRY_COMPARE(form.textEdit->width(), transcriptAtStart);

    const QString longest = QStringLiteral("[16:13:43]SEND:AT+NETP=TCP,SERVER,8899,10.10.100.254");
    MainWindowProbe(window).serialRecv("+ok=TCP,SERVER,8899,10.10.100.254 with words to wrap");
    form.textEdit->append(longest);
    QCoreApplication::processEvents();
    QTextDocument *document = form.textEdit->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        QCOMPARE(block.layout()->lineCount(), 1);
    QVERIFY(form.textEdit->horizontalScrollBar()->maximum() > 0);
    // The view stays at the lines' start, where the stamps and commands are.
    QCOMPARE(form.textEdit->horizontalScrollBar()->value(), 0);
}

void TestWindow::resultIndicatorFollowsTheRun_data()
{
    QTest::addColumn<QString>("misbehaviour");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("passed") << QString() << int(Result::Passed) << passed;
    QTest::newRow("rejected") << "reject" << int(Result::Failed) << "设置失败";
    QTest::newRow("check failed") << "answer" << int(Result::Failed) << "配置确认失败";
    QTest::newRow("port closed mid-run") << "close" << int(Result::Stopped) << aborted;
}

// Under way while the run goes, then green for a pass, red for a failure,
// the stop for a run ended by the technician; its tool tip says the outcome.
void TestWindow::resultIndicatorFollowsTheRun()
{
    QFETCH(QString, misbehaviour);
    QFETCH(int, result);
    QFETCH(QString, outcome);
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    fixture.module.setRestartTime(1500);
    shortenPauses(window, 1000, 5000);
    if (misbehaviour == QLatin1String("reject"))
        fixture.module.rejectCommand(QStringLiteral("WSSSID"), 3);
    if (misbehaviour == QLatin1String("answer"))
        fixture.module.overrideQuery(QStringLiteral("WSSSID"), QStringLiteral("OtherNet"));
    BoxPresser boxes;
    QCOMPARE(probe.result(), Result::None);
    click(window, "pushButton_defaultSTA_Cfg");
    click(window, "pushButton_confirm_auto");
    QCOMPARE(probe.result(), Result::Running);
    if (misbehaviour == QLatin1String("close")) {
        QTRY_VERIFY_WITH_TIMEOUT(fixture.module.commands().contains(QStringLiteral("AT+UARTTE=20")), 10000);
        click(window, "pushButton_closeSerialPort");
    }
    QTRY_VERIFY_WITH_TIMEOUT(probe.result() != Result::Running, 30000);
    QVERIFY2(int(probe.result()) == result, qPrintable(probe.resultToolTip()));
    QVERIFY2(probe.resultToolTip().startsWith(outcome), qPrintable(probe.resultToolTip()));
    QVERIFY2(statusOf(window).endsWith(probe.resultToolTip()), qPrintable(probe.resultToolTip()));
    QVERIFY(!probe.conversation().isRunning());
}

// A stale outcome goes when a profile is loaded, the transcript is cleared or
// another run starts; a refused form shows a failure at once.
void TestWindow::resultIndicatorIsCleared()
{
    LineFixture fx;
    fx.startWindow("[customSTA]\nNetPort=0\n");
    MainWindow &window = *fx.window;
    BoxPresser boxes;
    const auto refuse = [&] {
        click(window, "pushButton_customSTA");
        click(window, "pushButton_confirm");
        return fx.probe->result() == Result::Failed;
    };
    QVERIFY(refuse());
    QCOMPARE(boxes.texts.size(), 1);
    click(window, "pushButton_customAP");
    QCOMPARE(fx.probe->result(), Result::None);

    QVERIFY(refuse());
    click(window, "pushButton_clear");
    QCOMPARE(fx.probe->result(), Result::None);

    QVERIFY(refuse());
    click(window, "pushButton_defaultSTA_Cfg");
    QCOMPARE(fx.probe->result(), Result::None);
    QVERIFY(refuse());
    fx.probe->form().lineEdit_NetPort->setText(QStringLiteral("8899"));
    click(window, "pushButton_confirm");
    QCOMPARE(fx.wire(), QByteArray("AT+WMODE=STA\r\n"));
    QCOMPARE(fx.probe->result(), Result::Running);
    // Not while a run is under way.
    click(window, "pushButton_clear");
    QCOMPARE(fx.probe->result(), Result::Running);
}

// "设置失败" with its detail: the box is as wide as the detail needs, up to
// most of the screen, instead of a column of short lines.
void TestWindow::boxIsWideEnoughForItsDetail()
{
    WorkDir dir;
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString detail = QStringLiteral("命令 AT+WSKEY=WPA2PSK,AES,********，模块应答 +ERR=-4");
    int lines = 0;
    int labelWidth = 0;
    int textWidth = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        textWidth = label->fontMetrics().horizontalAdvance(detail);
        labelWidth = label->width();
        // One line's height as the label lays it out: the Chinese glyphs come
        // from a fallback font, taller than the label's own.
        const int oneLine = label->heightForWidth(QWIDGETSIZE_MAX);
        lines = qRound(double(label->height()) / oneLine);
        box->accept();
    });
    poll.start(20);
    MainWindowProbe(window).showFailure(QStringLiteral("设置失败"), detail);
    QVERIFY(lines > 0);
    const int screenWidth = window.screen()->availableGeometry().width();
    QVERIFY2(lines <= (textWidth < screenWidth * 3 / 5 ? 1 : 2),
             qPrintable(QStringLiteral("%1 lines, %2 px of text in %3 px").arg(lines).arg(textWidth).arg(labelWidth)));
}

// The table: one row per setting read, module beside form, the differences
// marked; keys masked until "显示密码", and compared as they are.
void TestWindow::readingDialogShowsTheModule()
{
    FormValues form;
    form.rolePage = 0;
    form.baudRate = QStringLiteral("9600");
    form.packTime = QStringLiteral("20");
    form.protocol = QStringLiteral("UDP");
    form.netPort = QStringLiteral("8899");
    form.netIp = QStringLiteral("10.10.100.254");
    form.staType = QStringLiteral("DHCP");
    form.staName = QStringLiteral("车间-1");
    form.staKey = QStringLiteral("modulekey1");
    const ModuleReading reading = stationReading();
    ModuleReadDialog dialog(reading, form, {QStringLiteral("lineEdit_BaudRate"), QStringLiteral("lineEdit_PackTime")});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("模块当前配置"));
    QTableWidget *table = dialog.table();
    QCOMPARE(table->rowCount(), reading.settings.size());
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    QCOMPARE(headers, (QStringList{"设置", "模块", "表单"}));

    const auto row = [table](int r) {
        return QStringList{table->item(r, 0)->text(), table->item(r, 1)->text(), table->item(r, 2)->text()};
    };
    QCOMPARE(row(0), (QStringList{"WIFI模式", "STA", "AP"}));
    QCOMPARE(row(1), (QStringList{"波特率", "115200", "9600"}));
    QCOMPARE(row(7), (QStringList{"STA WIFI名称", "车间-2", "车间-1"}));
    QCOMPARE(row(8), (QStringList{"STA WIFI密码", "********", "********"}));
    QStringList marked;
    for (int r = 0; r < table->rowCount(); ++r) {
        const bool differs = table->item(r, ModuleReadDialog::ModuleColumn)->data(ModuleReadDialog::DiffersRole).toBool();
        if (differs)
            marked << reading.settings.at(r).key;
        QCOMPARE(table->item(r, ModuleReadDialog::FormColumn)->data(ModuleReadDialog::DiffersRole).toBool(), differs);
        QCOMPARE(table->item(r, ModuleReadDialog::ModuleColumn)->background().style() != Qt::NoBrush, differs);
    }
    QCOMPARE(marked, (QStringList{"WMODE", "BaudRate", "WifiName"}));
    QCOMPARE(dialog.differences(), 3);
    auto *summary = dialog.findChild<QLabel *>(QStringLiteral("label_summary"));
    QVERIFY2(summary->text().contains(QStringLiteral("3 项与表单不同")), qPrintable(summary->text()));
    // Locked fields are said to stay.
    QVERIFY(!table->item(1, ModuleReadDialog::FormColumn)->toolTip().isEmpty());
    QVERIFY(table->item(3, ModuleReadDialog::FormColumn)->toolTip().isEmpty());

    dialog.setKeysShown(true);
    QCOMPARE(row(8), (QStringList{"STA WIFI密码", "modulekey1", "modulekey1"}));
    dialog.setKeysShown(false);
    QCOMPARE(row(8).at(1), QStringLiteral("********"));
}

void TestWindow::readingFillsTheForm_data()
{
    QTest::addColumn<QString>("profile"); // the profile button pressed before the reading
    QTest::addColumn<QString>("afterwards"); // the profile the form then holds
    QTest::newRow("factory profile") << "pushButton_defaultAP_Cfg" << "customSTA";
    QTest::newRow("no profile") << QString() << "customSTA";
    QTest::newRow("custom AP") << "pushButton_customAP" << "customAP";
}

// "读取模块配置" starts with command mode; what it read opens the dialog, and
// "填入表单" switches to the module's role page and fills what the form lets a
// technician type: the UART fields stay as the profile set them. A locked
// factory form gives way to the custom profile of the module's role. The
// reading is no pass, and the form can then be sent.
void TestWindow::readingFillsTheForm()
{
    QFETCH(QString, profile);
    QFETCH(QString, afterwards);
    LineFixture fx;
    fx.startWindow("[customAP]\nBaudRate=57600\n[customSTA]\nBaudRate=57600\n");
    MainWindow &window = *fx.window;
    MainWindowForm &form = fx.probe->form();
    if (!profile.isEmpty())
        click(window, qPrintable(profile));
    click(window, "pushButton_readModule");
    QCOMPARE(fx.wire(), QByteArray("+++"));
    QCOMPARE(fx.probe->result(), Result::Running);

    QStringList seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<ModuleReadDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        seen << dialog->windowTitle();
        dialog->findChild<QPushButton *>(QStringLiteral("pushButton_fill"))->click();
    });
    poll.start(20);
    Conversation &conversation = fx.probe->conversation();
    emit conversation.moduleRead(stationReading());
    emit conversation.finished(Conversation::Outcome::Passed, QStringLiteral("读取完成"), QString(), {});
    QCOMPARE(fx.probe->result(), Result::None);
    conversation.abort(); // the test has played the reading's end
    QTRY_COMPARE(seen, QStringList{"模块当前配置"});

    QCOMPARE(form.tabWidget_WIFIMode->currentIndex(), 1);
    QCOMPARE(form.lineEdit_WifiName_STA->text(), QStringLiteral("车间-2"));
    QCOMPARE(form.lineEdit_Password_STA->text(), QStringLiteral("modulekey1"));
    QCOMPARE(form.comboBox_ProtocolType->currentText(), QStringLiteral("UDP"));
    QCOMPARE(form.comboBox_STA_type->currentText(), QStringLiteral("DHCP"));
    QCOMPARE(form.lineEdit_BaudRate->text(), QStringLiteral("57600")); // from the profile, not the module
    QVERIFY(form.groupBox_3->isEnabled());
    QVERIFY2(statusOf(window).contains(QStringLiteral("填入表单")), qPrintable(statusOf(window)));
    if (afterwards == QLatin1String("customAP"))
        QCOMPARE(form.lineEdit_WifiName_AP->text(), QStringLiteral("lotn")); // the AP page as the profile left it
    QSettings memory(MainWindow::rememberedFile(), QSettings::IniFormat);
    QCOMPARE(memory.value(QStringLiteral("profile")).toString(), afterwards);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
