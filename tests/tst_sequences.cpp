// The station sequence's own commands, and the debug entry each station
// step writes.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

// Tests drive the station configuration steps one at a time through the probe and check what
// reaches the pseudo-terminal line and the debug log. init builds a fresh LineFixture for every
// test, starts the window on it and clicks pushButton_customSTA first; cleanup destroys it again.
// The tests call staConfigStep or staConfigStepW610 with a step number, then compare fx->wire()
// with the expected bytes. The logging tests install a message handler around the calls and put
// the previous one back afterwards.
class TestSequences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noDebugOutputByDefault();
    void addressCommand_data();
    void addressCommand();
    void nonAsciiGoesOutAsUtf8();
    void stationNeverReadsAccessPointFields();
    void debugEntryPerStationStep_data();
    void debugEntryPerStationStep();

private:
    // Rebuilt in each init and released in each cleanup, so no test sees another test's window,
    // line or wire contents.
    std::unique_ptr<LineFixture> fx;
};

void TestSequences::init()
{
    fx = std::make_unique<LineFixture>();
    // A QVERIFY failure here ends init, so no test runs on a line that did not open.
    QVERIFY(fx->line.isOpen());
    fx->startWindow();
    // Values the module takes: a refused one is never sent.
    click(*fx->window, "pushButton_customSTA");
}

void TestSequences::cleanup()
{
    fx.reset();
}

void TestSequences::addressCommand_data()
{
    QTest::addColumn<int>("addressing");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QByteArray>("command");
    // The fields are filled, yet the DHCP row expects no address fields in the command.
    QTest::newRow("DHCP ignores filled fields") << 0 << "192.168.1.5" << "255.255.0.0" << "192.168.1.1"
                                                << QByteArray("AT+WANN=DHCP\r\n");
    QTest::newRow("STATIC") << 1 << "192.168.1.5" << "255.255.0.0" << "192.168.1.1"
                            << QByteArray("AT+WANN=STATIC,192.168.1.5,255.255.0.0,192.168.1.1\r\n");
    // The empty expected command stands for nothing written at all.
    QTest::newRow("STATIC, empty fields") << 1 << "" << "" << "" << QByteArray(); // refused, never sent
}

void TestSequences::addressCommand()
{
    QFETCH(int, addressing);
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gateway);
    QFETCH(QByteArray, command);
    MainWindowForm &form = fx->probe->form();
    form.comboBox_STA_type->setCurrentIndex(addressing);
    form.lineEdit_IP_STA->setText(ip);
    form.lineEdit_Code_STA->setText(mask);
    form.lineEdit_Gateway_STA->setText(gateway);
    ModalCatcher boxes;
    // Both variants run step 6, so the wire holds the command twice. For the STATIC row that is
    // two AT+WANN lines. For the empty-fields row nothing is written, and each variant raises one
    // box, giving 2.
    fx->probe->staConfigStep(6);
    fx->probe->staConfigStepW610(6);
    QCOMPARE(fx->wire(), command + command);
    QCOMPARE(boxes.texts.size(), command.isEmpty() ? 2 : 0);
}

void TestSequences::nonAsciiGoesOutAsUtf8()
{
    fx->probe->form().lineEdit_WifiName_STA->setText(QStringLiteral("中文网络"));
    fx->probe->form().lineEdit_Password_STA->setText(QStringLiteral("密钥é"));
    fx->probe->staConfigStep(7);
    fx->probe->staConfigStep(8);
    // Step 7 sends the network name and step 8 the key. The expected bytes are the UTF-8 encoding
    // of the texts set above.
    QCOMPARE(fx->wire(), QByteArray("AT+WSSSID=\xe4\xb8\xad\xe6\x96\x87\xe7\xbd\x91\xe7\xbb\x9c\r\n"
                                "AT+WSKEY=WPA2PSK,AES,\xe5\xaf\x86\xe9\x92\xa5\xc3\xa9\r\n"));
}

void TestSequences::stationNeverReadsAccessPointFields()
{
    MainWindowForm &form = fx->probe->form();
    for (QLineEdit *apField : {form.lineEdit_WifiName_AP, form.lineEdit_Password_AP, form.lineEdit_IP_AP,
                               form.lineEdit_Code_AP})
        apField->setText(QStringLiteral("AP-ONLY"));
    // Every step from 1 to 9 runs in both variants, so AP-only text from any step would show up in
    // the wire.
    for (int step = 1; step <= 9; ++step) {
        fx->probe->staConfigStep(step);
        fx->probe->staConfigStepW610(step);
    }
    const QByteArray sent = fx->wire();
    QVERIFY(!sent.contains("AP-ONLY"));
    QVERIFY(!sent.contains("AT+LANN"));
    QVERIFY(sent.startsWith("AT+E=off\r\n+++AT+WMODE=STA\r\n"));
}

void TestSequences::debugEntryPerStationStep_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("w610");
    QTest::addColumn<QString>("entry");
    QTest::newRow("instrument, step 2") << 2 << false << "AT+WMODE=STA";
    QTest::newRow("instrument, step 4") << 4 << false << "AT+UARTTE=20";
    QTest::newRow("USR-W610, step 4") << 4 << true << "AT+UARTFT=20";
    QTest::newRow("USR-W610, step 1") << 1 << true << "+++";
    // The column holds a single entry, so an out-of-range step is still expected to log exactly
    // one message, and that message is empty.
    QTest::newRow("step 0") << 0 << false << "";
    QTest::newRow("step 11") << 11 << true << "";
}

namespace {
// The handler is a plain function pointer that cannot capture, so the messages it records live in
// a file-level list.
QStringList debugMessages;
void recordDebug(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        debugMessages << message;
}
} // namespace

void TestSequences::debugEntryPerStationStep()
{
    QFETCH(int, step);
    QFETCH(bool, w610);
    QFETCH(QString, entry);
    debugMessages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("wificonfig.dialogue.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(recordDebug);
    w610 ? fx->probe->staConfigStepW610(step) : fx->probe->staConfigStep(step);
    // The handler and the filter rules are restored before the comparison, so a failing QCOMPARE
    // leaves no logging changes behind for later tests.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(debugMessages, QStringList{entry});
}

namespace {
QStringList allMessages;
void recordAll(QtMsgType, const QMessageLogContext &, const QString &message)
{
    allMessages << message;
}
} // namespace

// Polls, answers, station commands and read-back fields print nothing unless
// asked for: the key never reaches the console or a desktop journal.
void TestSequences::noDebugOutputByDefault()
{
    MainWindowProbe &probe = *fx->probe;
    click(*fx->window, "pushButton_defaultSTA_Cfg");
    allMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordAll);
    click(*fx->window, "pushButton_confirm");
    // Seven +ok answers, one for each step from 2 to 8.
    for (int step = 2; step < 9; ++step)
        probe.serialRecv("+ok\r\n");
    probe.setCheckMode(1);
    // This switches to check mode at step 7, so the next answer is read back as the key setting,
    // key included.
    probe.setConfigStep(7);
    probe.serialRecv("+ok=WPA2PSK,AES,pqvh2946\r\n");
    QTest::qWait(600); // a poll or two
    qInstallMessageHandler(previous);
    QVERIFY(sentCommands(*fx->window).contains(QStringLiteral("AT+WSKEY=WPA2PSK,AES,pqvh2946")));
    // The handler records every message type, so even a warning fails this.
    QCOMPARE(allMessages, QStringList());
}

QTEST_MAIN(TestSequences)
#include "tst_sequences.moc"
