// The station's watch: ports configured as they appear, a replug a new unit,
// until a signal stops it. A folder of symlinks plays the slots of
// /dev/serial/by-path: a link to a simulated module's pseudo-terminal is a
// module plugged in, removing it unplugs the module.

#include "testsupport.h"
#include "toolprocess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>

class TestWatch : public QObject
{
    Q_OBJECT

private slots:
    void configuresPresentAndPluggedPorts();
    void replugIsANewUnit_data();
    void replugIsANewUnit();
    void nodeMadeAgainIsANewUnit();
    void newOnly();
    void accessGrantedLater();
    void signalEndsTheWatch_data();
    void signalEndsTheWatch();
    void unitsRowsBySlot();
    void badCommandLine_data();
    void badCommandLine();
};

namespace {

const QStringList quickWaits{"--poll", "20", "--settle", "100", "--restart-wait", "300"};
constexpr int scanMs = 500; // how often the watch looks for ports

void writeFile(const QString &fileName, const QByteArray &content)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
}

// A folder of slots, each a symlink to a module's port.
class SlotFolder
{
public:
    explicit SlotFolder(const QString &workDir) : dir(workDir + QStringLiteral("/slots")) { QDir().mkpath(dir); }
    QString pattern() const { return dir + QStringLiteral("/*"); }
    QString path(const QString &slot) const { return dir + QLatin1Char('/') + slot; }
    bool plug(const QString &slot, const SimulatedModule &module) const
    {
        return QFile::link(module.portName(), path(slot));
    }
    bool unplug(const QString &slot) const { return QFile::remove(path(slot)); }
    // A device node in the slot, as devtmpfs makes one for each adapter
    // plugged in; false when this process may not make device nodes (it
    // needs root, and a folder without nodev).
    bool plugNode(const QString &slot, dev_t device) const
    {
        return ::mknod(QFile::encodeName(path(slot)).constData(), S_IFCHR | 0600, device) == 0;
    }

private:
    QString dir;
};

std::unique_ptr<SimulatedModule> quickModule()
{
    auto module = std::make_unique<SimulatedModule>();
    module->setRestartTime(100);
    if (!module->start())
        return nullptr;
    return module;
}

// A working folder with its slots and record file, and `count` quick modules.
struct WatchFixture
{
    explicit WatchFixture(int count)
    {
        for (int i = 0; i < count; ++i)
            modules.push_back(quickModule());
    }
    bool ready() const
    {
        return std::all_of(modules.cbegin(), modules.cend(), [](const auto &module) { return module != nullptr; });
    }
    SimulatedModule &module(int index) const { return *modules.at(std::size_t(index)); }
    // The watch on the slots, with the profile and the record.
    std::unique_ptr<QProcess> watch(const QStringList &more = QStringList()) const
    {
        return startTool(dir.path(), QStringList{"--watch", folder.pattern(), "--profile", "defaultSTA", "--record",
                                                 recordFile}
                                         + more + quickWaits);
    }

    WorkDir dir;
    SlotFolder folder{dir.path()};
    QString recordFile = dir.path() + QStringLiteral("/runs.csv");
    std::vector<std::unique_ptr<SimulatedModule>> modules;
};

// Record lines without the header.
QStringList recordRows(const QString &recordFile)
{
    QStringList lines = recordLines(recordFile);
    if (!lines.isEmpty())
        lines.removeFirst();
    return lines;
}

bool waitForRows(const QString &recordFile, int count, int timeoutMs = 30000)
{
    return waitUntil([&] { return recordRows(recordFile).size() >= count; }, timeoutMs);
}

// The program's standard output so far, kept across reads.
class Output
{
public:
    explicit Output(QProcess &process) : process(process) {}
    QStringList lines()
    {
        text += QString::fromUtf8(process.readAllStandardOutput());
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QProcess &process;
    QString text;
};

// Stops the watch with `signalNumber` and waits for its end.
Finished stop(QProcess &process, int signalNumber = SIGTERM)
{
    ::kill(pid_t(process.processId()), signalNumber);
    return waitFor(process, 20000);
}

} // namespace

// A module present at start and one plugged later are configured, side by
// side with nothing else; a module still plugged in after its run is left
// alone, and so is a second name of a port already configured. Each unit's
// line comes on standard output as it ends; SIGTERM between units ends with
// the summary and status 0.
void TestWatch::configuresPresentAndPluggedPorts()
{
    WatchFixture station(2);
    QVERIFY(station.ready());
    SimulatedModule &first = station.module(0);
    SimulatedModule &second = station.module(1);
    QVERIFY(station.folder.plug(QStringLiteral("usb-1"), first));
    // Neither a dangling link nor a plain file is a port.
    QVERIFY(QFile::link(station.dir.path() + QStringLiteral("/nowhere"), station.folder.path(QStringLiteral("usb-gone"))));
    writeFile(station.folder.path(QStringLiteral("notes.txt")), "not a port\n");
    auto process = station.watch({"--set", "WifiName=Line-7"});
    Output out(*process);
    QVERIFY2(waitForRows(station.recordFile, 1), qPrintable(process->readAllStandardError()));
    QCOMPARE(first.value(QStringLiteral("WSSSID")), QStringLiteral("Line-7"));
    QVERIFY(second.commands().isEmpty());

    QVERIFY(station.folder.plug(QStringLiteral("usb-2"), second));
    QVERIFY(waitForRows(station.recordFile, 2));
    QCOMPARE(second.value(QStringLiteral("WSSSID")), QStringLiteral("Line-7"));

    // Still plugged in, and the second module by another name: no new run.
    QVERIFY(QFile::link(second.portName(), station.folder.path(QStringLiteral("usb-2-again"))));
    const int firstCommands = first.commands().size();
    const int secondCommands = second.commands().size();
    QTest::qWait(4 * scanMs);
    QCOMPARE(first.commands().size(), firstCommands);
    QCOMPARE(second.commands().size(), secondCommands);
    QCOMPARE(recordRows(station.recordFile).size(), 2);

    QStringList lines = out.lines();
    QCOMPARE(lines.size(), 2); // standard output holds the units' lines only
    const QRegularExpression unitLine(QStringLiteral("^(.+)\\t-\\tpassed\\t\\d+\\.\\d$"));
    QStringList ports;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = unitLine.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        ports << match.captured(1);
    }
    QCOMPARE(ports, (QStringList{station.folder.path(QStringLiteral("usb-1")), station.folder.path(QStringLiteral("usb-2"))}));

    const Finished finished = stop(*process);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QVERIFY2(finished.err.contains(QLatin1String("wificonfig: 2 units, 2 passed, 0 failed")), qPrintable(finished.err));
    const QStringList rows = recordRows(station.recordFile);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(recordFields(rows.at(0)).value(Port), station.folder.path(QStringLiteral("usb-1")));
    QCOMPARE(recordFields(rows.at(1)).value(Outcome), QStringLiteral("passed"));
}

// A module unplugged and plugged again is configured again, a unit of its
// own: whether the watch saw the slot empty for a while, or the slot's link
// was replaced between two looks (another module behind the same name), or the
// module went away in the middle of its run (recorded port-lost, the status
// the worst unit's). With --json, standard output holds one object per unit
// as it ends.
enum class Unplug { EmptyForAWhile, RelinkedAtOnce, MidRun };
Q_DECLARE_METATYPE(Unplug)

void TestWatch::replugIsANewUnit_data()
{
    QTest::addColumn<Unplug>("unplug");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("slot empty for a while") << Unplug::EmptyForAWhile << QStringList{"passed", "passed"} << 0;
    QTest::newRow("slot relinked at once") << Unplug::RelinkedAtOnce << QStringList{"passed", "passed"} << 0;
    QTest::newRow("unplugged mid-run") << Unplug::MidRun << QStringList{"port-lost", "passed"} << 4;
}

void TestWatch::replugIsANewUnit()
{
    QFETCH(Unplug, unplug);
    QFETCH(QStringList, outcomes);
    QFETCH(int, exitCode);
    WatchFixture station(2);
    QVERIFY(station.ready());
    SimulatedModule &first = station.module(0);
    SimulatedModule &second = station.module(1);
    if (unplug == Unplug::MidRun)
        first.silenceCommand(QStringLiteral("WANN")); // the run waits there
    QVERIFY(station.folder.plug(QStringLiteral("usb-1"), first));
    auto process = station.watch({"--json"});
    if (unplug == Unplug::MidRun) {
        QVERIFY(waitUntil([&first] { return first.commands().contains(QStringLiteral("AT+WANN=DHCP")); }));
        first.hangUp(); // the link is left dangling: an empty slot
    }
    QVERIFY2(waitForRows(station.recordFile, 1), qPrintable(process->readAllStandardError()));
    QVERIFY(station.folder.unplug(QStringLiteral("usb-1")));
    if (unplug == Unplug::EmptyForAWhile) {
        QTest::qWait(3 * scanMs);
        QCOMPARE(recordRows(station.recordFile).size(), 1);
        QVERIFY(station.folder.plug(QStringLiteral("usb-1"), first));
    } else {
        QVERIFY(station.folder.plug(QStringLiteral("usb-1"), second));
    }
    QVERIFY(waitForRows(station.recordFile, 2));
    const bool sameModule = unplug == Unplug::EmptyForAWhile;
    const SimulatedModule &again = sameModule ? first : second;
    QVERIFY(again.commands().contains(QStringLiteral("AT+Z")));
    if (sameModule)
        QCOMPARE(first.commands().count(QStringLiteral("AT+Z")), 2);

    const Finished finished = stop(*process, SIGINT);
    QVERIFY2(finished.exitCode == exitCode, qPrintable(finished.err));
    const QStringList objects = finished.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(objects.size(), 2);
    for (int i = 0; i < objects.size(); ++i) {
        const QJsonObject object = QJsonDocument::fromJson(objects.at(i).toUtf8()).object();
        QCOMPARE(object.value(QLatin1String("port")).toString(), station.folder.path(QStringLiteral("usb-1")));
        QCOMPARE(object.value(QLatin1String("outcome")).toString(), outcomes.at(i));
        QVERIFY(object.value(QLatin1String("seconds")).isDouble());
    }
}

// A device node removed and made again at once, between two looks of the
// watch (a quick replug: the same device number, the same name, another
// node), is a new unit; a node that stays is not run again. The node here is
// /dev/null's device, which is no serial port: each unit is port-not-open.
void TestWatch::nodeMadeAgainIsANewUnit()
{
    WatchFixture station(0);
    struct stat null = {};
    QCOMPARE(::stat("/dev/null", &null), 0);
    if (!station.folder.plugNode(QStringLiteral("usb-1"), null.st_rdev))
        QSKIP("This process may not make device nodes here (it needs root, and a folder without nodev).");
    auto process = station.watch();
    QVERIFY2(waitForRows(station.recordFile, 1), qPrintable(process->readAllStandardError()));
    QTest::qWait(3 * scanMs);
    QCOMPARE(recordRows(station.recordFile).size(), 1);
    QVERIFY(station.folder.unplug(QStringLiteral("usb-1")));
    QVERIFY(station.folder.plugNode(QStringLiteral("usb-1"), null.st_rdev));
    QVERIFY(waitForRows(station.recordFile, 2));
    const Finished finished = stop(*process);
    QCOMPARE(finished.exitCode, 4);
    QVERIFY2(finished.err.contains(QLatin1String("wificonfig: 2 units, 0 passed, 2 failed (2 port-not-open)")),
             qPrintable(finished.err));
}

// --watch-new-only leaves the modules present at start alone, for good while
// they stay, and configures those plugged in later.
void TestWatch::newOnly()
{
    WatchFixture station(2);
    QVERIFY(station.ready());
    SimulatedModule &present = station.module(0);
    SimulatedModule &later = station.module(1);
    QVERIFY(station.folder.plug(QStringLiteral("usb-1"), present));
    auto process = station.watch({"--watch-new-only"});
    QTest::qWait(3 * scanMs);
    QVERIFY(station.folder.plug(QStringLiteral("usb-2"), later));
    QVERIFY2(waitForRows(station.recordFile, 1), qPrintable(process->readAllStandardError()));
    QTest::qWait(2 * scanMs);
    QVERIFY(present.commands().isEmpty());
    QCOMPARE(recordFields(recordRows(station.recordFile).value(0)).value(Port), station.folder.path(QStringLiteral("usb-2")));
    const Finished finished = stop(*process);
    QCOMPARE(finished.exitCode, 0);
    QCOMPARE(recordRows(station.recordFile).size(), 1);
}

// A port whose node this user may not open yet (udev sets its group a
// moment after making it) is waited for, not failed: configured once it may
// be opened, and run anyway after 5 s, so that its record says why it did not
// open. The watch runs as nobody, the modules' ports belong to root.
void TestWatch::accessGrantedLater()
{
    if (::geteuid() != 0)
        QSKIP("Needs root, to run the watch as another user.");
    WatchFixture station(2);
    QVERIFY(station.ready());
    SimulatedModule &granted = station.module(0);
    SimulatedModule &refused = station.module(1);
    for (const QString &folder : {station.dir.path(), station.folder.path(QString())})
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther
                                                  | QFileDevice::ExeOther));
    for (const SimulatedModule *module : {&granted, &refused}) {
        QVERIFY(QFile::setPermissions(module->portName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QVERIFY(station.folder.plug(module == &granted ? QStringLiteral("usb-1") : QStringLiteral("usb-2"), *module));
    }
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setWorkingDirectory(station.dir.path());
    process.start(QStringLiteral("setpriv"), QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                                         WIFICONFIG_PATH, "--watch", station.folder.pattern(),
                                                         "--profile", "defaultSTA", "--record", station.recordFile}
                                                 + quickWaits);
    QTest::qWait(3 * scanMs);
    QVERIFY2(recordRows(station.recordFile).isEmpty(), qPrintable(process.readAllStandardError()));
    QVERIFY(granted.commands().isEmpty());
    QVERIFY(QFile::setPermissions(granted.portName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadOther | QFileDevice::WriteOther));
    QVERIFY2(waitForRows(station.recordFile, 1), qPrintable(process.readAllStandardError()));
    QCOMPARE(recordFields(recordRows(station.recordFile).at(0)).value(Outcome), QStringLiteral("passed"));
    QVERIFY(waitForRows(station.recordFile, 2));
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    const QStringList refusedRow = recordFields(recordRows(station.recordFile).at(1));
    QCOMPARE(refusedRow.value(Port), station.folder.path(QStringLiteral("usb-2")));
    QCOMPARE(refusedRow.value(Outcome), QStringLiteral("port-not-open"));
    QVERIFY(refused.commands().isEmpty());
    const Finished finished = stop(process);
    QCOMPARE(finished.exitCode, 4);
    QVERIFY2(finished.err.contains(QLatin1String("dialout")), qPrintable(finished.err)); // the remedy
}

// A signal stops the watch: a run it cuts is recorded interrupted and the
// status is the signal's; between runs the status is the worst unit's, 0
// when every unit passed. The summary counts the units either way.
void TestWatch::signalEndsTheWatch_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("silentCommand"); // the second module never answers it: its run waits there
    QTest::addColumn<QString>("rejected");      // the second module rejects it three times
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");
    QTest::newRow("SIGINT cuts a run") << int(SIGINT) << "WANN" << QString() << 130
                                       << "2 units, 1 passed, 1 failed (1 interrupted)";
    QTest::newRow("SIGTERM cuts a run") << int(SIGTERM) << "WANN" << QString() << 143
                                        << "2 units, 1 passed, 1 failed (1 interrupted)";
    QTest::newRow("SIGTERM between runs") << int(SIGTERM) << QString() << QString() << 0
                                          << "2 units, 2 passed, 0 failed";
    QTest::newRow("SIGINT after a rejection") << int(SIGINT) << QString() << "WSSSID" << 1
                                              << "2 units, 1 passed, 1 failed (1 rejected)";
}

void TestWatch::signalEndsTheWatch()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, silentCommand);
    QFETCH(QString, rejected);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);
    WatchFixture station(2);
    QVERIFY(station.ready());
    SimulatedModule &passing = station.module(0);
    SimulatedModule &other = station.module(1);
    if (!silentCommand.isEmpty())
        other.silenceCommand(silentCommand);
    if (!rejected.isEmpty())
        other.rejectCommand(rejected, 3);
    QVERIFY(station.folder.plug(QStringLiteral("usb-1"), passing));
    QVERIFY(station.folder.plug(QStringLiteral("usb-2"), other));
    auto process = station.watch();
    const int rowsBeforeSignal = silentCommand.isEmpty() ? 2 : 1;
    QVERIFY2(waitForRows(station.recordFile, rowsBeforeSignal), qPrintable(process->readAllStandardError()));
    if (!silentCommand.isEmpty())
        QVERIFY(waitUntil([&] { return other.commands().contains(QStringLiteral("AT+WANN=DHCP")); }));
    const Finished finished = stop(*process, signalNumber);
    QCOMPARE(finished.exitCode, exitCode);
    QVERIFY2(finished.err.contains(QStringLiteral("wificonfig: ") + summary), qPrintable(finished.err));
    const QStringList rows = recordRows(station.recordFile);
    QCOMPARE(rows.size(), 2);
    const QStringList otherRow = recordFields(rows.at(1));
    QCOMPARE(otherRow.value(Port), station.folder.path(QStringLiteral("usb-2")));
    if (!silentCommand.isEmpty()) {
        QCOMPARE(otherRow.value(Outcome), QStringLiteral("interrupted"));
        QVERIFY2(otherRow.value(Detail).contains(QLatin1String("AT+WANN")), qPrintable(rows.at(1)));
        QVERIFY(finished.out.contains(station.folder.path(QStringLiteral("usb-2")) + QStringLiteral("\t-\tinterrupted\t")));
    }
}

// A units file names slots: each unit plugged into a slot gets that row's
// values and unit name, the row found by the slot's name or by the device
// the name reaches; a port no row names gets the profile's.
void TestWatch::unitsRowsBySlot()
{
    WatchFixture station(3);
    QVERIFY(station.ready());
    const auto &modules = station.modules;
    // The third slot's row names it by a second link, outside the pattern's
    // folder but matching the other pattern.
    const QString alias = station.dir.path() + QStringLiteral("/by-id-3");
    QVERIFY(QFile::link(modules.at(2)->portName(), alias));
    writeFile(station.dir.path() + QStringLiteral("/units.csv"),
              (QStringLiteral("port,unit,WifiName,WifiPassword\n"
                              "%1,fixture-1,Plant-0001,slot1key01\n"
                              "%2,fixture-3,Plant-0003,\n")
                   .arg(station.folder.path(QStringLiteral("usb-1")), alias))
                  .toUtf8());
    for (int i = 0; i < 3; ++i)
        QVERIFY(station.folder.plug(QStringLiteral("usb-%1").arg(i + 1), *modules.at(i)));
    auto process = station.watch({"--watch", station.dir.path() + "/by-id-*", "--units", "units.csv"});
    QVERIFY2(waitForRows(station.recordFile, 3), qPrintable(process->readAllStandardError()));
    const Finished finished = stop(*process);
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QVERIFY(!(finished.out + finished.err).contains(QLatin1String("slot1key01")));
    QCOMPARE(modules.at(0)->value(QStringLiteral("WSSSID")), QStringLiteral("Plant-0001"));
    QCOMPARE(modules.at(0)->value(QStringLiteral("WSKEY")), QStringLiteral("WPA2PSK,AES,slot1key01"));
    QCOMPARE(modules.at(1)->value(QStringLiteral("WSSSID")), QStringLiteral("lotn"));
    QCOMPARE(modules.at(2)->value(QStringLiteral("WSSSID")), QStringLiteral("Plant-0003"));
    QStringList units;
    for (const QString &row : recordRows(station.recordFile))
        units << recordFields(row).value(Port) + QLatin1Char('=') + recordFields(row).value(Unit);
    units.sort();
    QCOMPARE(units, (QStringList{station.folder.path(QStringLiteral("usb-1")) + QStringLiteral("=fixture-1"),
                                 station.folder.path(QStringLiteral("usb-2")) + QStringLiteral("="),
                                 station.folder.path(QStringLiteral("usb-3")) + QStringLiteral("=fixture-3")}));
}

// A watch that cannot work is refused before anything is looked for (64).
void TestWatch::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("units"); // units.csv, when not empty; %1 is the working folder
    QTest::addColumn<QString>("message");
    QTest::newRow("with --port") << QStringList{"--watch", "/dev/ttyUSB*", "--port", "/dev/ttyUSB0"} << QString()
                                 << "--watch takes a pattern";
    QTest::newRow("empty pattern") << QStringList{"--watch", ""} << QString() << "--watch takes a pattern";
    QTest::newRow("new only alone") << QStringList{"--port", "/dev/ttyUSB0", "--watch-new-only"} << QString()
                                    << "--watch-new-only needs --watch";
    QTest::newRow("row outside the patterns")
        << QStringList{"--watch", "%1/slots/*", "--units", "units.csv"} << "port,WifiName\n%1/other/usb-1,Plant\n"
        << "%1/other/usb-1 in units.csv matches no --watch pattern.";
    QTest::newRow("refused value") << QStringList{"--watch", "%1/slots/*", "--set", "WifiName="} << QString()
                                   << "%1/slots/*: 参数错误";
}

void TestWatch::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, units);
    QFETCH(QString, message);
    WorkDir dir;
    for (QString &argument : arguments) {
        if (argument.contains(QLatin1String("%1")))
            argument = argument.arg(dir.path());
    }
    if (!units.isEmpty())
        writeFile(dir.path() + QStringLiteral("/units.csv"), units.arg(dir.path()).toUtf8());
    auto process = startTool(dir.path(), arguments + QStringList{"--profile", "defaultSTA"});
    const Finished finished = waitFor(*process, 20000);
    const bool refusedValue = QTest::currentDataTag() == QLatin1String("refused value");
    QCOMPARE(finished.exitCode, refusedValue ? 5 : 64);
    if (message.contains(QLatin1String("%1")))
        message = message.arg(dir.path());
    QVERIFY2(finished.err.contains(message), qPrintable(finished.err));
}

QTEST_MAIN(TestWatch)
#include "tst_watch.moc"
