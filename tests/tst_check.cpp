// The read-back check: splitting an answer into fields, and judging each
// answer against the form.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

// Tests reply splitting and judgement one query at a time through MainWindowProbe, and the start
// and end of a check run.
class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void splitReply_data();
    void splitReply();
    void judgement_data();
    void judgement();
    void checkStart_data();
    void checkStart();
    void afterAPassedCheck_data();
    void afterAPassedCheck();
};

void TestCheck::splitReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("fields");
    // The expected fields drop the +ok= prefix and split on the commas after it; the trailing CR
    // LF pairs leave no field of their own.
    QTest::newRow("socket") << QByteArray("+ok=TCP,SERVER,8899,10.10.100.254\r\n\r\n")
                            << QStringList{"TCP", "SERVER", "8899", "10.10.100.254"};
    // Only the first = ends the prefix, so a later = stays inside its field.
    QTest::newRow("only the first = splits") << QByteArray("+ok=a=b,c") << QStringList{"a=b", "c"};
    // With no =, the whole reply less its line ends is the single field.
    QTest::newRow("no =") << QByteArray("+ok\r\n\r\n") << QStringList{"+ok"};
    // Carriage returns and line feeds are removed wherever they are, even inside a field: 2\r0\n
    // becomes 20.
    QTest::newRow("CR and LF anywhere") << QByteArray("+ok=2\r0\n,x\r\n") << QStringList{"20", "x"};
    // Empty fields are kept, including the one after a trailing comma, giving four fields here.
    QTest::newRow("empty fields") << QByteArray("+ok=a,,b,") << QStringList{"a", "", "b", ""};
    QTest::newRow("nothing after =") << QByteArray("+ok=\r\n") << QStringList{""};
    QTest::newRow("UTF-8") << QByteArray("+ok=11BGN,\xe4\xb8\xad\xe6\x96\x87,CH6") << QStringList{"11BGN", "中文", "CH6"};
    // The length 9 keeps the NUL and the bytes after it in the array, and the expected field keeps
    // the NUL too.
    QTest::newRow("NUL inside") << QByteArray("+ok=a\0b,c", 9) << QStringList{QString::fromLatin1("a\0b", 3), "c"};
}

void TestCheck::splitReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, fields);
    QCOMPARE(MainWindow::splitReply(reply), fields);
}

void TestCheck::judgement_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("passes");

    // step is the query being checked; page is the role tab, 0 for the AP default and 1 for the
    // STA default, as the click in judgement() shows.
    QTest::newRow("3 packing interval") << 3 << 1 << QByteArray("+ok=20\r\n\r\n") << true;
    QTest::newRow("3 other interval") << 3 << 1 << QByteArray("+ok=50\r\n\r\n") << false;
    // Fields are compared exactly with no trimming, so a trailing space fails.
    QTest::newRow("3 trailing space") << 3 << 1 << QByteArray("+ok=20 \r\n") << false;
    QTest::newRow("3 bare +ok") << 3 << 1 << QByteArray("+ok\r\n\r\n") << false;
    QTest::newRow("4 socket") << 4 << 0 << QByteArray("+ok=TCP,SERVER,8899,10.10.100.254\r\n") << true;
    QTest::newRow("4 other protocol") << 4 << 0 << QByteArray("+ok=UDP,SERVER,8899,10.10.100.254\r\n") << false;
    QTest::newRow("4 client") << 4 << 0 << QByteArray("+ok=TCP,CLIENT,8899,10.10.100.254\r\n") << false;
    // A reply short of fields fails rather than being judged on the fields it has.
    QTest::newRow("4 two fields") << 4 << 0 << QByteArray("+ok=TCP,SERVER\r\n") << false;
    QTest::newRow("4 nothing after =") << 4 << 0 << QByteArray("+ok=\r\n") << false;
    QTest::newRow("4 other port") << 4 << 0 << QByteArray("+ok=TCP,SERVER,8898,10.10.100.254\r\n") << false;
    QTest::newRow("4 other address") << 4 << 0 << QByteArray("+ok=TCP,SERVER,8899,10.10.100.253\r\n") << false;
    QTest::newRow("5 AP address") << 5 << 0 << QByteArray("+ok=10.10.100.254,255.255.255.0\r\n") << true;
    QTest::newRow("5 AP mask missing") << 5 << 0 << QByteArray("+ok=10.10.100.254\r\n") << false;
    QTest::newRow("5 AP other address") << 5 << 0 << QByteArray("+ok=10.10.100.253,255.255.255.0\r\n") << false;
    QTest::newRow("5 AP other mask") << 5 << 0 << QByteArray("+ok=10.10.100.254,255.255.0.0\r\n") << false;
    QTest::newRow("5 STA addressing") << 5 << 1 << QByteArray("+ok=DHCP,0.0.0.0,0.0.0.0,0.0.0.0\r\n") << true;
    QTest::newRow("5 STA lower case") << 5 << 1 << QByteArray("+ok=dhcp\r\n") << false;
    QTest::newRow("6 AP name") << 6 << 0 << QByteArray("+ok=11BGN,LPAK-3530,CH6\r\n") << true;
    QTest::newRow("6 AP name missing") << 6 << 0 << QByteArray("+ok=11BGN\r\n") << false;
    QTest::newRow("6 AP other name") << 6 << 0 << QByteArray("+ok=11BGN,LPAK-3531,CH6\r\n") << false;
    QTest::newRow("6 STA name") << 6 << 1 << QByteArray("+ok=lotn\r\n") << true;
    QTest::newRow("6 STA other name") << 6 << 1 << QByteArray("+ok=Lotn\r\n") << false;
    QTest::newRow("7 AP key") << 7 << 0 << QByteArray("+ok=WPA2PSK,AES,WQZR5173\r\n") << true;
    QTest::newRow("7 STA key") << 7 << 1 << QByteArray("+ok=WPA2PSK,AES,pqvh2946\r\n") << true;
    QTest::newRow("7 STA key missing") << 7 << 1 << QByteArray("+ok=WPA2PSK,AES\r\n") << false;
    QTest::newRow("7 AP other key") << 7 << 0 << QByteArray("+ok=WPA2PSK,AES,WQZR5174\r\n") << false;
    QTest::newRow("7 STA other key") << 7 << 1 << QByteArray("+ok=WPA2PSK,AES,pqvh2947\r\n") << false;
    // The cipher fields count as well: the right key under other ciphers fails.
    QTest::newRow("7 STA key of another cipher") << 7 << 1 << QByteArray("+ok=WPAPSK,TKIP,pqvh2946\r\n") << false;
    QTest::newRow("8 STA role") << 8 << 1 << QByteArray("+ok=STA\r\n") << true;
    QTest::newRow("8 AP role") << 8 << 0 << QByteArray("+ok=AP\r\n") << true;
    // The role read back is judged against the page, so an STA form reading AP fails.
    QTest::newRow("8 STA kept the AP role") << 8 << 1 << QByteArray("+ok=AP\r\n") << false;
    // A reply that starts with +ERR fails even when an +ok follows in the same batch.
    QTest::newRow("+ERR at the start") << 3 << 1 << QByteArray("+ERR=-2\r\n+ok=20") << false;
    // +ERR after the start is not taken as an error, and this reply passes.
    QTest::newRow("+ERR further in") << 3 << 1 << QByteArray("+ok=20,+ERR\r\n") << true;
}

// The form holds the factory profile of the page's role.
void TestCheck::judgement()
{
    QFETCH(int, step);
    QFETCH(int, page);
    QFETCH(QByteArray, answer);
    QFETCH(bool, passes);
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // Pressing the default button of the page under test fills the form that the answers are
    // judged against.
    click(window, page == 0 ? "pushButton_defaultAP_Cfg" : "pushButton_defaultSTA_Cfg");
    probe.setCheckMode(1);
    // With check mode on, placeAtState finds the check query numbered step and puts the
    // conversation in Checking with that query in flight.
    probe.setConfigStep(step);

    // Made after the placement, so it catches only boxes that the answer raises.
    ModalCatcher boxes;
    probe.serialRecv(answer);
    probe.lineFallsQuiet(); // the line stays quiet: the answer is judged as it is
    QCOMPARE(boxes.texts, passes ? QStringList() : QStringList{"配置确认失败"});
    // A pass moves to the next query, step 3 to step 4, and stays in check mode; a failure shows
    // one box, goes back to step 1 and leaves check mode.
    QCOMPARE(probe.configStep(), passes ? step + 1 : 1);
    QCOMPARE(probe.checkMode(), passes ? 1 : 0);
}

void TestCheck::checkStart_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<int>("step");
    QTest::newRow("tester, STA") << 0 << 1 << QByteArray("AT+UARTTE\r\n") << 3;
    QTest::newRow("HKT-330, AP") << 1 << 0 << QByteArray("AT+UARTTE\r\n") << 3;
    QTest::newRow("USR-W610, AP") << 2 << 0 << QByteArray("AT+WAP\r\n") << 6;
    QTest::newRow("USR-W610, STA") << 2 << 1 << QByteArray("AT+WSSSID\r\n") << 6;
}

void TestCheck::checkStart()
{
    QFETCH(int, device);
    QFETCH(int, page);
    QFETCH(QByteArray, query);
    QFETCH(int, step);
    LineFixture fx;
    QVERIFY(fx.line.isOpen());
    fx.startWindow();
    MainWindowProbe &probe = *fx.probe;
    // Devices 0 and 1 both begin with AT+UARTTE at step 3; device 2 begins at step 6 with a query
    // that depends on the page.
    probe.form().comboBox_devType->setCurrentIndex(device);
    probe.form().tabWidget_WIFIMode->setCurrentIndex(page);

    // The slot is called by name, as a click on the button would run it; wire() then waits 100 ms
    // and returns what reached the line.
    QMetaObject::invokeMethod(fx.window.get(), "on_pushButton_checkStatus_clicked");
    QCOMPARE(fx.wire(), query);
    QCOMPARE(probe.checkMode(), 1);
    QCOMPARE(probe.configStep(), step);

    // No query follows the role, the last.
    probe.checkStatusStep(9);
    probe.checkStatusStepW610(3);
    // Neither step function writes anything at these steps, for either device family.
    QVERIFY(fx.wire().isEmpty());
}

void TestCheck::afterAPassedCheck_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("step");
    // A finished run stays finished: later bytes are shown, never counted.
    QTest::newRow("late answer") << QByteArray("+ok\r\n\r\n") << QStringList() << 9;
    // An error answer after a passed check raises no box either.
    QTest::newRow("+ERR") << QByteArray("+ERR=-1\r\n\r\n") << QStringList() << 9;
}

void TestCheck::afterAPassedCheck()
{
    QFETCH(QByteArray, batch);
    QFETCH(QStringList, messages);
    QFETCH(int, step);
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // With check mode on and no query numbered 9 in flight, placeAtState sets Passed, since 9 is
    // at least 8.
    probe.setCheckMode(1);
    probe.setConfigStep(9); // past the last query
    ModalCatcher boxes;
    probe.serialRecv(batch);
    probe.lineFallsQuiet(); // the line stays quiet: the batch is judged as it is
    QCOMPARE(boxes.texts, messages);
    QCOMPARE(probe.configStep(), step);
    // Nothing is sent in reply to bytes that arrive after the run passed.
    QVERIFY(sentCommands(window).isEmpty());
}

// QTEST_MAIN builds the application object and runs each private slot, feeding each test from its
// _data function row by row.
QTEST_MAIN(TestCheck)
#include "tst_check.moc"
