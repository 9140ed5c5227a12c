// Values are checked before a run writes its first byte: a value the module
// would not take (or would take as something else) is named in a message box
// and nothing goes on the wire. The profiles' own values all pass.

#include "fieldrules.h"
#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

// Holds three data-driven checks: fieldProblem on its own for each FieldRule, the whole window
// refusing a bad field before either confirm button writes anything, and the buttons with the port
// left closed.
class TestValueCheck : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void beforeTheRun_data();
    void beforeTheRun();
    void closedPort_data();
    void closedPort();
};

// QTest::addColumn<FieldRule> and QFETCH keep each cell in a QVariant, so FieldRule must be
// registered as a metatype or this data table does not compile.
Q_DECLARE_METATYPE(FieldRule)

void TestValueCheck::rules_data()
{
    QTest::addColumn<FieldRule>("rule");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    // Exactly 64 characters, all hex digits with both letter cases mixed (16 + 6 + 16 + 16 + 10),
    // so one string gives the accepted 64-digit key and, with "0" appended, the refused 65-digit
    // one.
    const QString hex64 = QStringLiteral("0123456789abcdefABCDEF0123456789abcdef0123456789ABCDEF0123456789");
    QTest::newRow("text") << FieldRule::Text << "NFC" << true;
    QTest::newRow("text empty") << FieldRule::Text << "" << false;
    QTest::newRow("text comma") << FieldRule::Text << "a,b" << false;
    QTest::newRow("text CR") << FieldRule::Text << "a\rb" << false;
    // Name limits count UTF-8 bytes, not characters: U+4E2D encodes in 3 bytes, so 10 of them make
    // 30 bytes and pass, while 11 make 33 and exceed 32.
    QTest::newRow("name 32 bytes") << FieldRule::NetworkName << QString(32, QLatin1Char('n')) << true;
    QTest::newRow("name 33 bytes") << FieldRule::NetworkName << QString(33, QLatin1Char('n')) << false;
    QTest::newRow("name 10 Chinese = 30 bytes") << FieldRule::NetworkName << QString(10, QChar(0x4E2D)) << true;
    QTest::newRow("name 11 Chinese = 33 bytes") << FieldRule::NetworkName << QString(11, QChar(0x4E2D)) << false;
    QTest::newRow("name with blanks") << FieldRule::NetworkName << " Lab 2 " << true;
    // A key is either 8 to 63 bytes of any text or exactly 64 hex digits; 64 'k' is refused
    // because 64 is only allowed when every character is a hex digit.
    QTest::newRow("key 7 bytes") << FieldRule::WpaKey << "1234567" << false;
    QTest::newRow("key 8 bytes") << FieldRule::WpaKey << "12345678" << true;
    QTest::newRow("key 3 Chinese = 9 bytes") << FieldRule::WpaKey << QString(3, QChar(0x5BC6)) << true;
    QTest::newRow("key 63 bytes") << FieldRule::WpaKey << QString(63, QLatin1Char('k')) << true;
    QTest::newRow("key 64 hex digits") << FieldRule::WpaKey << hex64 << true;
    QTest::newRow("key 64 other") << FieldRule::WpaKey << QString(64, QLatin1Char('k')) << false;
    QTest::newRow("key 65 hex digits") << FieldRule::WpaKey << hex64 + "0" << false;
    // The IPv4 rows require exactly four dot-separated parts, each a plain decimal 0 to 255, with
    // no surrounding blanks, no sign and no empty part.
    QTest::newRow("IPv4") << FieldRule::Ipv4 << "192.168.1.254" << true;
    QTest::newRow("IPv4 zeros") << FieldRule::Ipv4 << "0.0.0.0" << true;
    QTest::newRow("IPv4 256") << FieldRule::Ipv4 << "10.10.100.256" << false;
    QTest::newRow("IPv4 three parts") << FieldRule::Ipv4 << "10.10.100" << false;
    QTest::newRow("IPv4 empty part") << FieldRule::Ipv4 << "10..100.1" << false;
    QTest::newRow("IPv4 blank") << FieldRule::Ipv4 << "10.10.100.1 " << false;
    QTest::newRow("IPv4 sign") << FieldRule::Ipv4 << "+10.10.100.1" << false;
    // The module reads a number back without its leading zeros.
    QTest::newRow("IPv4 leading zero") << FieldRule::Ipv4 << "010.10.100.1" << false;
    // A port is digits only, from 1 to 65535 with both ends included; 0, 65536, a sign, letters
    // and a leading zero are all refused.
    QTest::newRow("port 1") << FieldRule::Port << "1" << true;
    QTest::newRow("port 65535") << FieldRule::Port << "65535" << true;
    QTest::newRow("port 0") << FieldRule::Port << "0" << false;
    QTest::newRow("port 65536") << FieldRule::Port << "65536" << false;
    QTest::newRow("port letters") << FieldRule::Port << "88a" << false;
    QTest::newRow("port negative") << FieldRule::Port << "-1" << false;
    QTest::newRow("port leading zero") << FieldRule::Port << "08899" << false;
    QTest::newRow("packing 20 ms") << FieldRule::PackTime << "20" << true;
    // "0" passes while "0010" fails, so the leading-zero rule still lets a lone zero through; the
    // range runs from 0 to 10000 with both ends included.
    QTest::newRow("packing 0 ms") << FieldRule::PackTime << "0" << true;
    QTest::newRow("packing leading zero") << FieldRule::PackTime << "0010" << false;
    QTest::newRow("packing 10000 ms") << FieldRule::PackTime << "10000" << true;
    QTest::newRow("packing 10001 ms") << FieldRule::PackTime << "10001" << false;
    // Twenty digits lie beyond the 64-bit integer range, so these rows require the out-of-range
    // number to be refused for either sign, not wrapped into an in-range value.
    QTest::newRow("packing twenty digits, negative") << FieldRule::PackTime << "-99999999999999999999" << false;
    QTest::newRow("packing twenty digits") << FieldRule::PackTime << "99999999999999999999" << false;
    QTest::newRow("packing with letters") << FieldRule::PackTime << "12abc" << false;
    QTest::newRow("packing blank") << FieldRule::PackTime << " 20" << false;
    // addRow formats the tag, giving each of the five accepted rates a row of its own; "12345" is
    // not on the list and "09600" fails on its leading zero.
    for (const char *rate : {"9600", "19200", "38400", "57600", "115200"})
        QTest::addRow("rate %s", rate) << FieldRule::BaudRate << rate << true;
    QTest::newRow("rate 12345") << FieldRule::BaudRate << "12345" << false;
    QTest::newRow("rate 09600") << FieldRule::BaudRate << "09600" << false;
    QTest::newRow("data bits 5") << FieldRule::DataBits << "5" << true;
    QTest::newRow("data bits 8") << FieldRule::DataBits << "8" << true;
    QTest::newRow("data bits 9") << FieldRule::DataBits << "9" << false;
    QTest::newRow("data bits 4") << FieldRule::DataBits << "4" << false;
    QTest::newRow("stop bits 1") << FieldRule::StopBits << "1" << true;
    QTest::newRow("stop bits 2") << FieldRule::StopBits << "2" << true;
    QTest::newRow("stop bits 7") << FieldRule::StopBits << "7" << false;
    // StopBits takes only 1 or 2, so a parity word typed where the module reads stop bits is
    // refused here; the field-level row for lineEdit_CheckBit relies on this.
    QTest::newRow("parity in the stop bits' place") << FieldRule::StopBits << "EVEN" << false;
    for (const char *parity : {"NONE", "EVEN", "ODD", "MARK", "SPACE"})
        QTest::addRow("parity %s", parity) << FieldRule::Parity << parity << true;
    // Parity, flow, protocol and addressing compare words exactly, so the lower-case spellings are
    // refused.
    QTest::newRow("parity lower case") << FieldRule::Parity << "none" << false;
    QTest::newRow("stop bits in the parity's place") << FieldRule::Parity << "7" << false;
    QTest::newRow("flow NFC") << FieldRule::Flow << "NFC" << true;
    QTest::newRow("flow FC") << FieldRule::Flow << "FC" << true;
    QTest::newRow("flow XON") << FieldRule::Flow << "XON" << false;
    QTest::newRow("protocol TCP") << FieldRule::Protocol << "TCP" << true;
    QTest::newRow("protocol tcp") << FieldRule::Protocol << "tcp" << false;
    QTest::newRow("addressing STATIC") << FieldRule::Addressing << "STATIC" << true;
    QTest::newRow("addressing static") << FieldRule::Addressing << "static" << false;
}

void TestValueCheck::rules()
{
    QFETCH(FieldRule, rule);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // Any non-empty text from fieldProblem counts as a refusal, whatever it says; only an empty
    // result means the value is accepted.
    QCOMPARE(fieldProblem(rule, value).isEmpty(), accepted);
}

// Each row: a profile, the device type and the station addressing, one field
// changed (none when its name is empty), and the message, or none when the
// run may start.
void TestValueCheck::beforeTheRun_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("staticAddress");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // The one empty string stands both for "no field changed" and for "no message expected", so
    // the twelve rows built below check that each profile's own values start a run on every device
    // type.
    const QString none;
    for (const char *profile : {"pushButton_defaultAP_Cfg", "pushButton_defaultSTA_Cfg", "pushButton_customAP",
                                "pushButton_customSTA"}) {
        for (int device : {0, 1, 2})
            QTest::addRow("%s, device %d", profile, device) << profile << device << false << none << none << none;
    }
    QTest::newRow("static station as the profile has it")
        << "pushButton_customSTA" << 2 << true << none << none << none;

    const QString ap("pushButton_customAP"), sta("pushButton_customSTA");
    QTest::newRow("AP name empty") << ap << 0 << false << "lineEdit_WifiName_AP" << "" << "参数错误：AP WIFI名称不能为空";
    QTest::newRow("AP name with a comma") << ap << 2 << false << "lineEdit_WifiName_AP" << "Lab, 2nd floor"
                                          << "参数错误：AP WIFI名称不能含逗号";
    QTest::newRow("STA name 33 bytes") << sta << 0 << false << "lineEdit_WifiName_STA" << QString(11, QChar(0x4E2D))
                                       << "参数错误：STA WIFI名称不能超过32字节（UTF-8）";
    QTest::newRow("STA key too short") << sta << 1 << false << "lineEdit_Password_STA" << "1234567"
                                       << "参数错误：STA WIFI密码须为8到63字节（UTF-8）或64位十六进制数";
    QTest::newRow("AP key with a line break") << ap << 0 << false << "lineEdit_Password_AP" << "abcd\nefgh"
                                              << "参数错误：AP WIFI密码不能含换行";
    QTest::newRow("AP address") << ap << 0 << false << "lineEdit_IP_AP" << "10.10.100.256"
                                << "参数错误：AP IP地址须为IPv4地址（四个0到255的数，以点分隔）";
    QTest::newRow("AP mask") << ap << 1 << false << "lineEdit_Code_AP" << "255.255.255"
                             << "参数错误：AP 掩码须为IPv4地址（四个0到255的数，以点分隔）";
    QTest::newRow("static gateway empty") << sta << 0 << true << "lineEdit_Gateway_STA" << ""
                                          << "参数错误：STA 网关不能为空";
    QTest::newRow("static address") << sta << 2 << true << "lineEdit_IP_STA" << "192.168.1"
                                    << "参数错误：STA IP地址须为IPv4地址（四个0到255的数，以点分隔）";
    // Under DHCP addressing the gateway is never checked, so even "x" lets the run start, while
    // the static row above refuses an empty gateway.
    QTest::newRow("DHCP carries no address") << sta << 0 << false << "lineEdit_Gateway_STA" << "x" << none;
    QTest::newRow("port 0") << ap << 0 << false << "lineEdit_NetPort" << "0" << "参数错误：端口号须为1到65535的数";
    QTest::newRow("port 65536") << sta << 2 << false << "lineEdit_NetPort" << "65536"
                                << "参数错误：端口号须为1到65535的数";
    QTest::newRow("server address") << sta << 1 << false << "lineEdit_NetIP" << "server"
                                    << "参数错误：网络参数IP地址须为IPv4地址（四个0到255的数，以点分隔）";
    QTest::newRow("server address with a leading zero") << sta << 1 << false << "lineEdit_NetIP" << "10.10.100.025"
                                                        << "参数错误：网络参数IP地址的各数不能以0开头";
    QTest::newRow("packing interval") << ap << 1 << false << "lineEdit_PackTime" << "" << "参数错误：打包间隔不能为空";
    // The same empty baud field is refused for device 2 but passes for device 0 in the next row,
    // so the check depends on the device type chosen.
    QTest::newRow("USR-W610 baud rate") << ap << 2 << false << "lineEdit_BaudRate" << ""
                                        << "参数错误：波特率不能为空";
    QTest::newRow("tester sends 9600 whatever the field") << ap << 0 << false << "lineEdit_BaudRate" << "" << none;
    QTest::newRow("tester data bits") << sta << 0 << false << "lineEdit_DataBit" << "" << "参数错误：数据位不能为空";
    QTest::newRow("HKT-330 sends no AT+UART") << sta << 1 << false << "lineEdit_DataBit" << "" << none;
    QTest::newRow("packing interval of twenty digits") << sta << 0 << false << "lineEdit_PackTime"
                                                       << "-99999999999999999999"
                                                       << "参数错误：打包间隔须为0到10000的整数（毫秒）";
    QTest::newRow("USR-W610 rate the module has not") << ap << 2 << false << "lineEdit_BaudRate" << "12345"
                                                      << "参数错误：波特率须为 9600/115200/57600/38400/19200 之一";
    // The message names the check-bit field yet quotes the stop-bit choices, matching the StopBits
    // rule tested in the rule table.
    QTest::newRow("parity in the stop bits' place")
        << sta << 0 << false << "lineEdit_CheckBit" << "EVEN"
        << "参数错误：校验位须为 1/2 之一（模块在此处取停止位）";
    QTest::newRow("flow the module has not") << ap << 2 << false << "lineEdit_Flow" << "XON"
                                             << "参数错误：流控须为 NFC/FC 之一";
    QTest::newRow("key of 64 hex digits")
        << sta << 0 << false << "lineEdit_Password_STA"
        << "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef" << none;
}

void TestValueCheck::beforeTheRun()
{
    QFETCH(QString, profile);
    QFETCH(int, device);
    QFETCH(bool, staticAddress);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);

    // Each row is run once for each confirm button, each time with a fresh fixture, so nothing
    // sent or shown in the manual pass can carry into the automatic one.
    for (const char *button : {"pushButton_confirm", "pushButton_confirm_auto"}) {
        LineFixture fx;
        fx.startWindow();
        click(*fx.window, qPrintable(profile));
        fx.probe->form().comboBox_devType->setCurrentIndex(device);
        if (staticAddress)
            fx.probe->form().comboBox_STA_type->setCurrentIndex(1);
        if (!field.isEmpty())
            fx.window->findChild<QLineEdit *>(field)->setText(value);
        fx.probe->setPauses(500, 4000, 100);
        ModalCatcher boxes;
        click(*fx.window, button);

        // An accepted row must show no box and put at least one byte on the wire.
        if (message.isEmpty()) {
            QVERIFY(boxes.texts.isEmpty());
            QVERIFY(!fx.wire().isEmpty());
            continue;
        }
        // A refused row must show exactly one box, and the same text must be the only transcript
        // entry and the status bar message, with configStep left at 0.
        QCOMPARE(boxes.texts, QStringList{message});
        QVERIFY(fx.wire(100 + 200).isEmpty()); // nor after the automatic start's pause
        QCOMPARE(transcriptEntries(*fx.window), QStringList{message});
        QCOMPARE(fx.probe->form().statusBar->currentMessage(), message);
        QCOMPARE(fx.probe->configStep(), 0);
    }
}

// With the port closed, no button starts anything or claims to have sent.
void TestValueCheck::closedPort_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("进入命令模式") << "pushButton_commandMode";
    QTest::newRow("一键配置, manual") << "pushButton_confirm";
    QTest::newRow("一键配置, automatic") << "pushButton_confirm_auto";
}

void TestValueCheck::closedPort()
{
    QFETCH(QString, button);
    LineFixture fx;
    // startWindow is called here with a false second argument; the checks below expect the
    // closed-port message and no run.
    fx.startWindow(QByteArray(), false);
    click(*fx.window, "pushButton_defaultSTA_Cfg");
    fx.probe->setPauses(500, 4000, 100);
    ModalCatcher boxes;
    click(*fx.window, qPrintable(button));
    QTest::qWait(100 + 400); // the automatic start would have gone on by now
    QCOMPARE(transcriptEntries(*fx.window), QStringList{"串口未打开"});
    QCOMPARE(fx.probe->form().statusBar->currentMessage(), QStringLiteral("串口未打开"));
    // A closed port is reported through the transcript and status bar only, never a modal box,
    // unlike the value errors in beforeTheRun.
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(fx.probe->configStep(), 0);
}

QTEST_MAIN(TestValueCheck)
#include "tst_valuecheck.moc"
