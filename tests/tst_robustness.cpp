// Faults and bad input: a module unplugged mid-run, strange batches, a huge
// batch, and settings files that are not what they should be.

#include "mainwindowprobe.h"
#include "testsupport.h"

#include <QtTest>
#include <QtWidgets>

#include <ctime>
#include <unistd.h>

class TestRobustness : public QObject
{
    Q_OBJECT

private slots:
    void unpluggedMidRun();
    void closingDuringTheRestartWait();
    void strangeBatches_data();
    void strangeBatches();
    void megabyteBatch();
    void badSettingsFiles_data();
    void badSettingsFiles();
    void unreadableSettingsFile_data();
    void unreadableSettingsFile();
};

namespace {

double cpuMsDuring(int waitMs)
{
    const std::clock_t before = std::clock();
    QTest::qWait(waitMs);
    return 1000.0 * double(std::clock() - before) / CLOCKS_PER_SEC;
}

} // namespace

void TestRobustness::unpluggedMidRun()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    click(window, "pushButton_defaultAP_Cfg");
    click(window, "pushButton_confirm_auto");
    QTRY_VERIFY_WITH_TIMEOUT(fixture.module.commands().size() >= 3, 5000);

    fixture.module.hangUp();
    QTRY_VERIFY_WITH_TIMEOUT(!probe.serialPort().isOpen(), 2000);
    const int step = probe.configStep();
    QVERIFY(step >= 3);
    QVERIFY2(transcriptEntries(window).last().startsWith(QStringLiteral("串口已断开：配置未完成（已设置 ")),
             qPrintable(transcriptEntries(window).last()));
    QVERIFY(sentCommands(window).size() >= 3);
    const double cpuMs = cpuMsDuring(2000);
    QVERIFY2(cpuMs < 200, qPrintable(QString::number(cpuMs)));
    QCOMPARE(probe.configStep(), step);
    QVERIFY(!QApplication::activeModalWidget());

    // "关闭串口" then "打开串口" on a fresh module: the handshake works again.
    QMetaObject::invokeMethod(&window, "on_pushButton_closeSerialPort_clicked");
    SimulatedModule fresh;
    QVERIFY(fresh.start());
    openPort(window, fresh.portName());
    QVERIFY(probe.serialPort().isOpen());
    click(window, "pushButton_commandMode");
    QTRY_COMPARE_WITH_TIMEOUT(fresh.mode(), SimulatedModule::Mode::Command, 2000);
}

// The window closed while the module restarts: nothing more goes to it.
void TestRobustness::closingDuringTheRestartWait()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    window.show();
    click(window, "pushButton_defaultSTA_Cfg");
    // The wait runs nested in the event loop: the close has to come from it.
    QObject::connect(&fixture.module, &SimulatedModule::commandReceived, &window, [&window](const QString &command) {
        if (command == QLatin1String("AT+Z"))
            QTimer::singleShot(1500, &window, &QWidget::close);
    });
    BoxPresser confirm(QStringLiteral("退出")); // closing mid-run asks first
    click(window, "pushButton_confirm_auto");
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 15000);
    QCOMPARE(confirm.texts, QStringList{"配置尚未完成，确定退出？"});
    QVERIFY(transcriptEntries(window).contains(QStringLiteral("等待重启")));
    QTest::qWait(4000 + 1500);
    QVERIFY(fixture.module.received().endsWith("AT+Z\r\n"));
}

void TestRobustness::strangeBatches_data()
{
    QTest::addColumn<int>("checkMode");
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<int>("stepAfter");
    QTest::addColumn<QStringList>("messages");
    const QStringList none;
    const QStringList failed{"配置确认失败"};
    QTest::newRow("idle, not UTF-8") << 0 << 0 << QByteArray("\xff\xfe+ok\x80") << 0 << none;
    QTest::newRow("configuring, not UTF-8") << 0 << 4 << QByteArray("\xff\xfe+ok\x80") << 5 << none;
    QTest::newRow("configuring, NUL inside +ok") << 0 << 4 << QByteArray("+o\0k", 4) << 4 << none;
    QTest::newRow("configuring, NUL before +ok") << 0 << 4 << QByteArray("\0+ok", 4) << 5 << none;
    QTest::newRow("configuring, only a") << 0 << 4 << QByteArray("a") << 4 << none;
    QTest::newRow("checking, not UTF-8") << 1 << 6 << QByteArray("+ok=\xff\xfe\r\n") << 1 << failed;
    QTest::newRow("checking, NUL") << 1 << 6 << QByteArray("+ok=lo\0tn\r\n", 11) << 1 << failed;
    QTest::newRow("checking, only a") << 1 << 6 << QByteArray("a") << 6 << none; // a prompt is no answer
    QTest::newRow("passed, NUL") << 1 << 8 << QByteArray("\0", 1) << 8 << none; // a finished run stays so
}

void TestRobustness::strangeBatches()
{
    QFETCH(int, checkMode);
    QFETCH(int, step);
    QFETCH(QByteArray, batch);
    QFETCH(int, stepAfter);
    QFETCH(QStringList, messages);
    WorkDir dir;
    MainWindow window;
    MainWindowProbe probe(window);
    click(window, "pushButton_defaultSTA_Cfg");
    probe.setCheckMode(checkMode);
    probe.setConfigStep(step);
    ModalCatcher boxes;
    probe.serialRecv(batch);
    probe.lineFallsQuiet(); // the line stays quiet: the batch is judged as it is
    QCOMPARE(boxes.texts, messages);
    QCOMPARE(probe.configStep(), stepAfter);
    // The transcript shows every byte that came, NULs and all, without the
    // line ends around them.
    QCOMPARE(transcriptLines(window).first().section(QStringLiteral("RECV:"), 1).size(),
             QString::fromUtf8(batch.constData(), batch.size()).remove(QLatin1String("\r\n")).size());
}

void TestRobustness::megabyteBatch()
{
    ModuleFixture fixture;
    MainWindow &window = *fixture.window;
    MainWindowProbe probe(window);
    QByteArray huge(1 << 20, 'x');
    huge.replace(0, 3, "+ok");
    fixture.module.sendUnsolicited(huge);
    QTRY_VERIFY_WITH_TIMEOUT(transcriptText(window).size() >= huge.size(), 10000);
    QCOMPARE(probe.configStep(), 0);

    // The window still answers: the handshake takes two polls (about 1 s);
    // a window that a megabyte transcript slows takes many seconds a poll.
    // The bound leaves room for a loaded machine.
    QElapsedTimer clock;
    clock.start();
    click(window, "pushButton_commandMode");
    QTRY_VERIFY_WITH_TIMEOUT(transcriptText(window).endsWith(QLatin1String("RECV:+ok")), 15000);
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
}

void TestRobustness::badSettingsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("directory");
    QTest::addColumn<QString>("name");
    QByteArray garbage(64 * 1024, '\0');
    quint32 seed = 12345;
    for (char &byte : garbage) {
        seed = seed * 1103515245u + 12345u;
        byte = char(seed >> 24);
    }
    QTest::newRow("binary garbage") << garbage << false << "LPAK-3530";
    QTest::newRow("a directory") << QByteArray() << true << "LPAK-3530";
    const QByteArray longName(1 << 20, 'n');
    // A line edit holds at most 32767 characters, far beyond any network name.
    QTest::newRow("1 MiB value") << "[defaultAP]\nWifiName=" + longName + "\n" << false << QString(32767, 'n');
    QTest::newRow("1 MiB list value") << "[defaultAP]\nWifiName=a," + longName + "\n" << false
                                      << "a," + QString(32765, 'n');
}

void TestRobustness::badSettingsFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, directory);
    QFETCH(QString, name);
    WorkDir dir;
    if (directory)
        QDir(dir.path()).mkdir(QStringLiteral("settings.ini"));
    else
        dir.writeSettings(content);
    QElapsedTimer clock;
    clock.start();
    MainWindow window;
    MainWindowProbe probe(window);
    click(window, "pushButton_defaultAP_Cfg");
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(probe.form().lineEdit_WifiName_AP->text(), name);
    QCOMPARE(probe.form().tabWidget->currentIndex(), 0);
}

void TestRobustness::unreadableSettingsFile_data()
{
    QTest::addColumn<bool>("symlinkLoop");
    QTest::newRow("no read permission") << false;
    QTest::newRow("symlink to itself") << true; // cannot be opened, even by root
}

void TestRobustness::unreadableSettingsFile()
{
    QFETCH(bool, symlinkLoop);
    WorkDir dir;
    if (symlinkLoop) {
        QVERIFY(QFile::link(QStringLiteral("settings.ini"), dir.settingsPath()));
    } else {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        dir.writeSettings("[defaultAP]\nWifiName=secret\n");
        QFile(dir.settingsPath()).setPermissions(QFileDevice::WriteOwner);
    }
    MainWindow window;
    click(window, "pushButton_defaultAP_Cfg");
    QCOMPARE(MainWindowProbe(window).form().lineEdit_WifiName_AP->text(), QStringLiteral("LPAK-3530"));
}

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"
