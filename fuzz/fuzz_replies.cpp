// libFuzzer target: arbitrary batches from the module, handed to a fresh
// conversation in every state, and to the read-back splitter.
//
// Input: byte 0 picks the state, byte 1 the Wi-Fi role page, the device type,
// the rejections already counted and where the batch is cut; the rest is the
// batch. Each input gets its own conversation, gone with all its timers when
// the input is done, so a finding reproduces alone.

#include "conversation.h"
#include "conversationprobe.h"
#include "profiles.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// The factory profiles of both roles, read once.
FormValues factory[2];

FormValues factoryValues(bool accessPoint)
{
    FormValues values;
    values.protocol = QStringLiteral("TCP");
    values.staType = QStringLiteral("DHCP");
    QSettings none(QStringLiteral("/nonexistent/settings.ini"), QSettings::IniFormat);
    applyProfile(none, accessPoint ? QStringLiteral("defaultAP") : QStringLiteral("defaultSTA"), &values);
    return values;
}

void setState(ConversationProbe probe, std::uint8_t state, std::uint8_t setup)
{
    ConfigState &s = probe.state();
    s.errCount = (setup >> 3) % 3;
    state %= 17;
    if (state == 0) { // idle
        s.checkMode = 0;
        s.configStep = 0;
    } else if (state <= 10) { // configuring step 1 to 10
        s.checkMode = 0;
        s.configStep = state;
    } else { // checking step 3 to 7, or a passed check (8)
        s.checkMode = 1;
        s.configStep = state - 8;
    }
    probe.placeAtState();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    static int argc = 1;
    static char name[] = "fuzz_replies";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    factory[0] = factoryValues(true);
    factory[1] = factoryValues(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t setup = data[1];
    const QByteArray batch(reinterpret_cast<const char *>(data) + 2, int(size - 2));
    Conversation::splitReply(batch);

    Conversation conversation;
    // No pause: what a wait would do next happens in the same input.
    Conversation::Pauses pauses;
    pauses.retryMs = pauses.restartWaitMs = pauses.commandModeSettleMs = pauses.quietMs = 0;
    conversation.setPauses(pauses);
    FormValues values = factory[setup & 1];
    values.devType = (setup >> 1) % 3;
    conversation.setFormReader([&values] { return values; });
    QByteArray written;
    conversation.setWriter([&written](const QByteArray &bytes) {
        written += bytes;
        return true;
    });
    setState(ConversationProbe(conversation), data[0], setup);

    // Cut where the input says, as a poll may cut it, then a quiet line.
    const int cut = batch.isEmpty() ? 0 : (setup >> 5) % (batch.size() + 1);
    conversation.receive(batch.left(cut));
    conversation.receive(batch.mid(cut));
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents();
    return 0;
}
