// The four profile buttons against settings.ini.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

using FieldTexts = QMap<QString, QString>;
// The alias gives the map a one-word name, so QFETCH and this macro do not split their arguments
// at the comma inside QMap<QString, QString>.
Q_DECLARE_METATYPE(FieldTexts)

class TestProfiles : public QObject
{
    Q_OBJECT

private slots:
    void withoutFile_data();
    void withoutFile();
    void fromFixture_data();
    void fromFixture();
    void protocol_data();
    void protocol();
    void valuesArriveUnchanged();
    void listValues_data();
    void listValues();
    void customAfterFactory();
    void stationAddressing();
    void pressingAgainRestores();
    void fileIsNeverWritten();
};

namespace {

// The texts of the form's line edits, and the current texts of its combo boxes.
void compareFields(MainWindow &window, const FieldTexts &expected)
{
    // Each key is an objectName that findChild looks up anywhere below the window. A failed
    // QVERIFY2 marks the test as failed but returns only from this helper.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QWidget *widget = window.findChild<QWidget *>(it.key());
        QVERIFY2(widget, qPrintable(it.key()));
        // A line edit is compared by its text; any other widget is taken to be a combo box and
        // compared by its current item. An empty expected text therefore checks that the field is
        // blank.
        const QString shown = qobject_cast<QLineEdit *>(widget) ? qobject_cast<QLineEdit *>(widget)->text()
                                                                 : qobject_cast<QComboBox *>(widget)->currentText();
        // The message names the field and both texts, for example "lineEdit_NetPort: 8899 !=
        // 9000".
        QVERIFY2(shown == it.value(), qPrintable(it.key() + ": " + shown + " != " + it.value()));
    }
}

// These are the eight fields every profile row expects unless the row replaces them through
// `with`.
const FieldTexts sharedDefaults{
    {"lineEdit_BaudRate", "9600"}, {"lineEdit_DataBit", "8"},       {"lineEdit_CheckBit", "1"},
    {"lineEdit_StopBit", "NONE"},  {"lineEdit_Flow", "NFC"},        {"lineEdit_PackTime", "20"},
    {"lineEdit_NetPort", "8899"},  {"lineEdit_NetIP", "10.10.100.254"},
};

// The base map arrives by value, so sharedDefaults is never changed. Keys in `more` replace
// existing ones and new keys are added. For example, with(sharedDefaults, {{"lineEdit_NetPort",
// "9000"}}) gives the eight defaults with the port set to 9000.
FieldTexts with(FieldTexts fields, const FieldTexts &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        fields[it.key()] = it.value();
    return fields;
}

// The column order must match the order in which each row streams its values and the names fetched
// in withoutFile and fromFixture. The columns are the button's objectName, the tab index expected
// afterwards, whether groupBox_3 is expected to be disabled, and the expected texts.
void addButtonColumns()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<FieldTexts>("fields");
}

} // namespace

void TestProfiles::withoutFile_data()
{
    addButtonColumns();
    // The factory AP profile shows tab 0 with groupBox_3 locked. The blank station name checks
    // that pressing it leaves the other tab's name empty.
    QTest::newRow("factory AP") << "pushButton_defaultAP_Cfg" << 0 << true
                                << with(sharedDefaults, {{"lineEdit_WifiName_AP", "LPAK-3530"},
                                                         {"lineEdit_Password_AP", "WQZR5173"},
                                                         {"lineEdit_IP_AP", "10.10.100.254"},
                                                         {"lineEdit_Code_AP", "255.255.255.0"},
                                                         {"comboBox_ProtocolType", "TCP"},
                                                         {"lineEdit_WifiName_STA", ""}});
    // These station values are shared by both STA rows. The blank AP name is checked here the same
    // way the station name is checked in the AP row.
    const FieldTexts station{{"lineEdit_WifiName_STA", "lotn"},     {"lineEdit_Password_STA", "pqvh2946"},
                             {"lineEdit_IP_STA", "10.10.100.254"},  {"lineEdit_Code_STA", "255.255.255.0"},
                             {"lineEdit_Gateway_STA", "255.255.255.0"}, {"lineEdit_WifiName_AP", ""}};
    // The station values are layered over the defaults first, and then the two combo boxes are
    // added; only the factory row checks them.
    QTest::newRow("factory STA") << "pushButton_defaultSTA_Cfg" << 1 << true
                                 << with(with(sharedDefaults, station), {{"comboBox_STA_type", "DHCP"},
                                                                         {"comboBox_ProtocolType", "TCP"}});
    // The custom rows expect groupBox_3 to be enabled and do not compare either combo box.
    QTest::newRow("custom AP") << "pushButton_customAP" << 0 << false
                               << with(sharedDefaults, {{"lineEdit_WifiName_AP", "lotn"},
                                                        {"lineEdit_Password_AP", "pqvh2946"},
                                                        {"lineEdit_IP_AP", "10.10.100.254"},
                                                        {"lineEdit_Code_AP", "255.255.255.0"}});
    QTest::newRow("custom STA") << "pushButton_customSTA" << 1 << false << with(sharedDefaults, station);
}

void TestProfiles::withoutFile()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(bool, locked);
    QFETCH(FieldTexts, fields);
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // The window starts on the other tab (for page 0 it starts on 1), so the check after the click
    // proves that the button switched tabs.
    probe.form().tabWidget_WIFIMode->setCurrentIndex(1 - page);

    click(window, qPrintable(button));
    QCOMPARE(probe.form().tabWidget_WIFIMode->currentIndex(), page);
    // The window's own mode value must follow the tab index as well as the tab widget.
    QCOMPARE(probe.wifiMode(), page);
    QCOMPARE(probe.form().groupBox_3->isEnabled(), !locked);
    // Baud rate and pack time stay disabled after every one of the four buttons, locked or not.
    for (QLineEdit *uart : {probe.form().lineEdit_BaudRate, probe.form().lineEdit_PackTime})
        QVERIFY(!uart->isEnabled());
    // DHCP leaves the filled station address out of sight.
    QVERIFY(probe.form().lineEdit_IP_STA->isHidden());
    compareFields(window, fields);
    QVERIFY(!QFile::exists(dir.settingsPath()));
}

void TestProfiles::fromFixture_data()
{
    addButtonColumns();
    // These rows assume profiles.ini is in place. Fields a row does not name still expect the
    // shared defaults, so only the listed fields differ. An empty expectation, such as the AP
    // password or StopBit, means the field must show no text.
    QTest::newRow("factory AP") << "pushButton_defaultAP_Cfg" << 0 << true
                                << with(sharedDefaults, {{"lineEdit_WifiName_AP", "FactoryNet"},
                                                         {"lineEdit_Password_AP", ""},
                                                         {"lineEdit_IP_AP", "10.10.100.254"},
                                                         {"lineEdit_Code_AP", "255.255.0.0"},
                                                         {"lineEdit_NetPort", "9000"},
                                                         {"comboBox_ProtocolType", "UDP"}});
    QTest::newRow("factory STA") << "pushButton_defaultSTA_Cfg" << 1 << true
                                 << with(sharedDefaults, {{"lineEdit_WifiName_STA", "Office"},
                                                          {"lineEdit_Password_STA", "pqvh2946"},
                                                          {"lineEdit_Gateway_STA", "192.168.1.1"},
                                                          {"lineEdit_BaudRate", "57600"},
                                                          {"lineEdit_StopBit", ""},
                                                          {"comboBox_ProtocolType", "UDP"}});
    // This row expects the same name and password as the custom AP row that runs without a file.
    QTest::newRow("missing group") << "pushButton_customAP" << 0 << false
                                   << with(sharedDefaults, {{"lineEdit_WifiName_AP", "lotn"},
                                                            {"lineEdit_Password_AP", "pqvh2946"}});
    QTest::newRow("custom STA") << "pushButton_customSTA" << 1 << false
                                << with(sharedDefaults, {{"lineEdit_WifiName_STA", "Lab"},
                                                         {"lineEdit_Password_STA", "pqvh2946"},
                                                         {"lineEdit_IP_STA", "192.168.7.20"},
                                                         {"lineEdit_Gateway_STA", "255.255.255.0"},
                                                         {"lineEdit_PackTime", "100"}});
}

void TestProfiles::fromFixture()
{
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(bool, locked);
    QFETCH(FieldTexts, fields);
    WorkDir dir;
    // The fixture becomes the working directory's settings file before the window is built.
    dir.copySettings(QStringLiteral(TEST_DATA_DIR "/profiles.ini"));
    MainWindow window;
    MainWindowProbe probe(window);
    click(window, qPrintable(button));
    QCOMPARE(probe.form().tabWidget_WIFIMode->currentIndex(), page);
    QCOMPARE(probe.form().groupBox_3->isEnabled(), !locked);
    compareFields(window, fields);
}

void TestProfiles::protocol_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("selected");
    // Taken together, these rows expect a value containing the upper-case "TCP" to select TCP. Any
    // other value that is present, including an empty or lower-case one, selects UDP, and a
    // missing key gives TCP.
    QTest::newRow("UDP") << QByteArray("Protocol=UDP") << "UDP";
    QTest::newRow("lower case") << QByteArray("Protocol=tcp") << "UDP";
    QTest::newRow("TCP inside") << QByteArray("Protocol=xTCPy") << "TCP";
    QTest::newRow("empty") << QByteArray("Protocol=") << "UDP";
    QTest::newRow("absent") << QByteArray() << "TCP";
}

void TestProfiles::protocol()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, selected);
    // Each button gets its own directory and window, so the first press leaves nothing behind for
    // the second.
    for (const char *button : {"pushButton_defaultAP_Cfg", "pushButton_defaultSTA_Cfg"}) {
        WorkDir dir;
        // The same Protocol line goes into both factory groups; in the "absent" row, only the
        // group headers are written.
        dir.writeSettings("[defaultAP]\n" + line + "\n[defaultSTA]\n" + line + "\n");
        MainWindow window;
        MainWindowProbe probe(window);
        // Before the press, index 1 is chosen when TCP is expected and index 0 otherwise.
        probe.form().comboBox_ProtocolType->setCurrentIndex(selected == QLatin1String("TCP") ? 1 : 0);
        click(window, button);
        QCOMPARE(probe.form().comboBox_ProtocolType->currentText(), selected);
    }
}

// Qt 5 reads INI files as Latin-1 unless told otherwise, and turns an
// unquoted value with commas into a list whose text is empty.
void TestProfiles::valuesArriveUnchanged()
{
    WorkDir dir;
    dir.copySettings(QStringLiteral(TEST_DATA_DIR "/nonascii-and-commas.ini"));
    MainWindow window;
    click(window, "pushButton_customAP");
    // Both the Chinese text and the comma-holding password must arrive whole, not as Latin-1 bytes
    // or an empty list.
    compareFields(window, {{"lineEdit_WifiName_AP", "中文网络"}, {"lineEdit_Password_AP", "密码,with, commas"}});
    click(window, "pushButton_customSTA");
    compareFields(window, {{"lineEdit_WifiName_STA", "quoted, name"}, {"lineEdit_Password_STA", "ab,cd"}});
}

// A value holding a comma reaches the field as the file writes it, with INI
// quoting and comments read as Qt reads them.
void TestProfiles::listValues_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("field");
    // Each row gives the raw WifiName value and the field text expected after the press. For
    // example, "a,b   ; note" loses the comment and trailing blanks, while quoted parts keep their
    // blanks and semicolons, and the \" and \n escapes arrive decoded.
    QTest::newRow("unquoted, blanks kept") << QByteArray("a, b ,c") << "a, b ,c";
    QTest::newRow("comment after") << QByteArray("a,b   ; note") << "a,b";
    QTest::newRow("quoted ; is text") << QByteArray("\"Lab;1\",b") << "Lab;1,b";
    QTest::newRow("quoted comma and ;") << QByteArray("\"x,y;z\" ,w ; note") << "x,y;z ,w";
    QTest::newRow("quoted blanks kept") << QByteArray("a,\" b \"") << "a, b ";
    QTest::newRow("escaped quote") << QByteArray("a\\\"b,c") << "a\"b,c";
    QTest::newRow("escaped line break") << QByteArray("a\\n,b") << "a\n,b";
}

void TestProfiles::listValues()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, field);
    WorkDir dir;
    // The file holds only the [customSTA] group, with its WifiName line.
    dir.writeSettings("[customSTA]\nWifiName=" + line + "\n");
    MainWindow window;
    click(window, "pushButton_customSTA");
    compareFields(window, {{"lineEdit_WifiName_STA", field}});
}

void TestProfiles::customAfterFactory()
{
    WorkDir dir;
    // The factory AP group sets only the protocol.
    dir.writeSettings("[defaultAP]\nProtocol=UDP\n");
    MainWindow window;
    MainWindowProbe probe(window);
    click(window, "pushButton_defaultAP_Cfg");
    QVERIFY(!probe.form().groupBox_3->isEnabled());
    // The custom STA press unlocks groupBox_3 but keeps the baud rate disabled. It leaves the UDP
    // chosen by the earlier press and sets the mode to 1.
    click(window, "pushButton_customSTA");
    QVERIFY(probe.form().groupBox_3->isEnabled());
    QVERIFY(!probe.form().lineEdit_BaudRate->isEnabled());
    QCOMPARE(probe.form().comboBox_ProtocolType->currentText(), QStringLiteral("UDP"));
    QCOMPARE(probe.wifiMode(), 1);
}

void TestProfiles::stationAddressing()
{
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    // The station type starts at index 1. With no file, the custom press shows STATIC with the
    // address visible, and the factory press switches to DHCP and hides it.
    probe.form().comboBox_STA_type->setCurrentIndex(1);
    click(window, "pushButton_customSTA");
    QCOMPARE(probe.form().comboBox_STA_type->currentText(), QStringLiteral("STATIC"));
    QVERIFY(!probe.form().lineEdit_IP_STA->isHidden());
    click(window, "pushButton_defaultSTA_Cfg");
    QCOMPARE(probe.form().comboBox_STA_type->currentText(), QStringLiteral("DHCP"));
    QVERIFY(probe.form().lineEdit_IP_STA->isHidden());
}

void TestProfiles::pressingAgainRestores()
{
    WorkDir dir;
    dir.copySettings(QStringLiteral(TEST_DATA_DIR "/profiles.ini"));
    MainWindow window;
    MainWindowProbe probe(window);
    click(window, "pushButton_customSTA");
    // keyClicks appends to the text the press loaded, which gives "Lab-edited".
    QTest::keyClicks(probe.form().lineEdit_WifiName_STA, "-edited");
    QCOMPARE(probe.form().lineEdit_WifiName_STA->text(), QStringLiteral("Lab-edited"));
    // A second press reloads the profile and discards the edit.
    click(window, "pushButton_customSTA");
    QCOMPARE(probe.form().lineEdit_WifiName_STA->text(), QStringLiteral("Lab"));

    // An edit made to the file meanwhile is taken up by the next press.
    QTest::qWait(1100); // a new modification time
    dir.writeSettings("[customSTA]\nWifiName=Lab2\n");
    click(window, "pushButton_customSTA");
    QCOMPARE(probe.form().lineEdit_WifiName_STA->text(), QStringLiteral("Lab2"));
}

void TestProfiles::fileIsNeverWritten()
{
    WorkDir dir;
    dir.copySettings(QStringLiteral(TEST_DATA_DIR "/profiles.ini"));
    // The lambda hashes the whole file each time it is called, so it catches any content change
    // between presses.
    const auto checksum = [&dir] {
        QFile file(dir.settingsPath());
        file.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = checksum();
    const QDateTime modified = QFileInfo(dir.settingsPath()).lastModified();
    {
        MainWindow window;
        for (const char *button : {"pushButton_defaultAP_Cfg", "pushButton_defaultSTA_Cfg", "pushButton_customAP",
                                   "pushButton_customSTA"}) {
            click(window, button);
            // The short wait lets queued events run before the hash is compared.
            QTest::qWait(10); // let any deferred settings write happen
            QCOMPARE(checksum(), before);
        }
        // An edited field is left in place when the window closes, to show that closing does not
        // save it either.
        MainWindowProbe(window).form().lineEdit_WifiName_STA->setText(QStringLiteral("edited"));
    }
    QCOMPARE(checksum(), before);
    QCOMPARE(QFileInfo(dir.settingsPath()).lastModified(), modified);
    // The directory must still hold only settings.ini, with no temporary or backup file left
    // beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

// The entry point builds the application object and runs every private slot, each _data slot
// feeding the slot of the same name.
QTEST_MAIN(TestProfiles)
#include "tst_profiles.moc"
