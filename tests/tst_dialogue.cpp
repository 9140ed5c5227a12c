// The dialogue with a simulated module over a real pseudo-terminal, where
// its timing matters: resends of a rejected command, the failed run, the
// automatic start and a module that stays silent.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

// Each test builds its own fixture inside the slot, so no window, module or line state carries
// over from one slot to the next.
class TestDialogue : public QObject
{
    Q_OBJECT

private slots:
    void rejectedCommandIsResent();
    void thirdRejectionStopsTheRun();
    void automaticStartWaitsForThePrompt();
    void silentModuleLeavesTheRunWaiting();
    // QtTest pairs this with the slot of the same name without the suffix and runs that slot once
    // for each row added here.
    void missingAnswerIsNoticedOnce_data();
    void missingAnswerIsNoticedOnce();
};

namespace {

// When the module took each command, in ms since the recorder was made.
struct CommandTimes
{
    // The clock starts before the connection is made, so every recorded time is measured from when
    // the recorder was created. Tests that create it only after their setup clicks record only the
    // commands sent after that point.
    explicit CommandTimes(SimulatedModule &module)
    {
        clock.start();
        QObject::connect(&module, &SimulatedModule::commandReceived, &module,
                         [this](const QString &command) { times << qMakePair(command, clock.elapsed()); });
    }
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> times;
};

// Presses "进入命令模式" and waits until the module's "+ok" is in.
void enterCommandMode(MainWindow &window)
{
    click(window, "pushButton_commandMode");
    QTRY_VERIFY_WITH_TIMEOUT(transcriptText(window).contains(QLatin1String("RECV:+ok")), 2000);
}

} // namespace

void TestDialogue::rejectedCommandIsResent()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    // WMODE is rejected twice, so the third sending is accepted and the run moves on to UART. That
    // makes four recorded commands in all.
    fixture.module.rejectCommand(QStringLiteral("WMODE"), 2);
    enterCommandMode(window);
    click(window, "pushButton_defaultAP_Cfg");
    CommandTimes recorder(fixture.module);

    click(window, "pushButton_confirm");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.times.size(), 4, 5000);
    QCOMPARE(fixture.module.commands().mid(0, 4),
             (QStringList{"AT+WMODE=AP", "AT+WMODE=AP", "AT+WMODE=AP", "AT+UART=9600,8,1,NONE,NFC"}));
    // Each resend waits 500 ms after the rejection was seen.
    QVERIFY(recorder.times[1].second - recorder.times[0].second >= 500);
    QVERIFY(recorder.times[2].second - recorder.times[1].second >= 500);
    // Rejections that end in an acceptance leave the error count at zero.
    QCOMPARE(MainWindowProbe(window).errCount(), 0);
}

void TestDialogue::thirdRejectionStopsTheRun()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    // Three rejections use up every sending of the run, so the run fails.
    fixture.module.rejectCommand(QStringLiteral("WMODE"), 3);
    click(window, "pushButton_defaultSTA_Cfg");
    enterCommandMode(window);

    // From here on, boxes keeps the text, title and details of each modal box that appears.
    ModalCatcher boxes;
    click(window, "pushButton_confirm");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{"设置失败"}, 5000);
    QCOMPARE(boxes.titles, QStringList{window.windowTitle()}); // titled with the window, not the program
    QCOMPARE(boxes.details, QStringList{"命令 AT+WMODE=STA，模块应答 +ERR=-4"});
    QCOMPARE(transcriptEntries(window).last(), QStringLiteral("设置失败：命令 AT+WMODE=STA，模块应答 +ERR=-4"));
    QCOMPARE(probe.form().statusBar->currentMessage(), transcriptEntries(window).last());
    // The step stays at 1 because the run stopped at its first command.
    QCOMPARE(probe.configStep(), 1);
    QCOMPARE(probe.errCount(), 0);
    QCOMPARE(probe.checkMode(), 0);
    // This wait covers more than two 500 ms resend gaps, so a fourth sending would have shown up
    // by now.
    QTest::qWait(1200);
    QCOMPARE(fixture.module.commands(), (QStringList{"AT+WMODE=STA", "AT+WMODE=STA", "AT+WMODE=STA"}));

    // A late acceptance after the failure moves nothing.
    fixture.module.sendUnsolicited("+ok\r\n\r\n");
    QTest::qWait(1200);
    QCOMPARE(fixture.module.commands().size(), 3);
    QCOMPARE(probe.configStep(), 1);

    // The next run gets its three sendings again.
    fixture.module.rejectCommand(QStringLiteral("WMODE"), 2);
    click(window, "pushButton_confirm");
    QTRY_COMPARE_WITH_TIMEOUT(fixture.module.commands().size(), 7, 5000);
    QCOMPARE(fixture.module.commands().mid(3, 4), (QStringList{"AT+WMODE=STA", "AT+WMODE=STA", "AT+WMODE=STA",
                                                             "AT+UART=9600,8,1,NONE,NFC"}));
    // The second run succeeds, so no further failure box appears.
    QCOMPARE(boxes.texts.size(), 1);
}

void TestDialogue::automaticStartWaitsForThePrompt()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    // The recorder is made before the clicks, so the first command's time includes the whole
    // automatic start.
    CommandTimes recorder(fixture.module);
    click(window, "pushButton_defaultSTA_Cfg");
    click(window, "pushButton_confirm_auto");

    QTRY_COMPARE_WITH_TIMEOUT(recorder.times.size(), 1, 3000);

    QCOMPARE(recorder.times[0].first, QStringLiteral("AT+WMODE=STA"));
    // The first command must arrive 1500 to 1800 ms after the start. If it does not, the failure
    // message prints the measured time.
    QVERIFY2(recorder.times[0].second >= 1500 && recorder.times[0].second < 1800,
             qPrintable(QString::number(recorder.times[0].second)));
    // The module's received bytes show the tool writing "+++", then "a", and only after that the
    // first command.
    QVERIFY(fixture.module.received().startsWith("+++aAT+WMODE=STA\r\n"));
    QCOMPARE(transcriptEntries(window).mid(0, 3), (QStringList{"RECV:a", "RECV:+ok", "SEND:AT+WMODE=STA"}));
}

void TestDialogue::silentModuleLeavesTheRunWaiting()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    fixture.module.silenceCommand(QStringLiteral("WMODE"));
    click(window, "pushButton_defaultSTA_Cfg");
    click(window, "pushButton_confirm_auto");
    // 3500 ms is past the 3000 ms that the overdue test needs, yet the expected outcome here is a
    // single sending, no resend and no modal box.
    QTest::qWait(3500);
    QCOMPARE(fixture.module.commands(), QStringList{"AT+WMODE=STA"});
    QCOMPARE(MainWindowProbe(window).configStep(), 2);
    QVERIFY(!QApplication::activeModalWidget());
}

// The tool plays against a bare line here, and the test answers late.
void TestDialogue::missingAnswerIsNoticedOnce_data()
{
    // For each row: the button to press, the bytes the tool should write, the answer the test
    // writes late, and the bytes expected after that answer.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QByteArray>("lateAnswer");
    QTest::addColumn<QByteArray>("thenWritten");
    QTest::newRow("set command") << "pushButton_confirm" << QByteArray("AT+WMODE=STA\r\n") << QByteArray("+ok\r\n")
                                 << QByteArray("AT+UART=9600,8,1,NONE,NFC\r\n");
    QTest::newRow("query") << "pushButton_checkStatus" << QByteArray("AT+UARTTE\r\n") << QByteArray("+ok=20\r\n")
                           << QByteArray("AT+NETP\r\n");
    // The "+++" row expects the tool to reply "a" to the module's "a", the same exchange checked
    // in automaticStartWaitsForThePrompt.
    QTest::newRow("+++") << "pushButton_commandMode" << QByteArray("+++") << QByteArray("a") << QByteArray("a");
}

void TestDialogue::missingAnswerIsNoticedOnce()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, written);
    QFETCH(QByteArray, lateAnswer);
    QFETCH(QByteArray, thenWritten);
    // Nothing answers on this bare line unless the test writes to it through fx.line.
    LineFixture fx;
    fx.startWindow();
    click(*fx.window, "pushButton_defaultSTA_Cfg");
    QSignalSpy overdue(fx.window.get(), &MainWindow::answerOverdue);
    QElapsedTimer clock;
    clock.start();
    click(*fx.window, qPrintable(button));
    QCOMPARE(fx.wire(), written);

    // The spy may wait up to 6000 ms, but the next check requires at least 3000 ms to have passed
    // before the notice.
    QVERIFY(overdue.wait(3000 + 3000));
    QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    // The notice names the command without its line ending. For example, "AT+WMODE=STA\r\n"
    // becomes "AT+WMODE=STA".
    const QString command = QString::fromUtf8(written.trimmed());
    const QString notice = QStringLiteral("模块无应答：") + command;
    const auto notices = [&] {
        return transcriptEntries(*fx.window).filter(QRegularExpression(QStringLiteral("^模块无应答："))).size();
    };
    QCOMPARE(notices(), 1);
    QVERIFY(transcriptEntries(*fx.window).last().startsWith(notice));
    QVERIFY(fx.probe->form().statusBar->currentMessage().startsWith(notice));
    // On failure, the message prints the last transcript entry.
    QVERIFY2(transcriptEntries(*fx.window).last().contains(QStringLiteral("波特率")), qPrintable(transcriptEntries(*fx.window).last()));

    // Waiting another 3500 ms, past a second 3000 ms span, shows the notice is not repeated.
    QTest::qWait(3500);
    QCOMPARE(notices(), 1);
    // A late answer is still taken: the dialogue resumes and writes the next expected bytes.
    fx.line.write(lateAnswer);
    QTest::qWait(1000);
    QVERIFY2(fx.wire() == thenWritten, qPrintable(transcriptText(*fx.window)));
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDialogue)
#include "tst_dialogue.moc"
