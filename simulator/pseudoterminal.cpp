/*
 * Opens a pseudo-terminal pair with openpty and serves its master side from the Qt event loop. A
 * read notifier drains every byte waiting on the master and emits them as one received() batch.
 * Writes queue in pendingOutput and go out as the master accepts them; the write notifier is
 * enabled only while bytes still wait. open() must succeed before write() does anything, and
 * hangUp(), which the destructor also calls, closes both sides and drops unsent bytes.
 */
#include "pseudoterminal.h"

#include <QHash>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::PseudoTerminal(QObject *parent)
    : QObject(parent)
{
}

PseudoTerminal::~PseudoTerminal()
{
    hangUp();
}

namespace {

// Maps a termios speed constant to its baud number; any speed not in the table, such as a custom
// one, gives 0.
int rateOf(speed_t speed)
{
    static const QHash<speed_t, int> rates{
        {B50, 50},         {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
        {B200, 200},       {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
        {B2400, 2400},     {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
        {B57600, 57600},   {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
        {B576000, 576000}, {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
        {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
    };
    return rates.value(speed, 0);
}

} // namespace

bool PseudoTerminal::open()
{
    char name[256] = {};
    termios raw{};
    // Raw mode turns off echo, line editing and CR/LF translation, so bytes pass unchanged both
    // ways.
    cfmakeraw(&raw);
    // On failure both descriptors go back to -1, so isOpen() stays false and write() ignores its
    // bytes.
    if (::openpty(&masterFd, &slaveFd, name, &raw, nullptr) != 0) {
        masterFd = slaveFd = -1;
        return false;
    }
    // Non-blocking reads and writes let readMaster stop at EAGAIN and flushOutput stop on a full
    // line instead of stalling the event loop.
    slaveName = QString::fromLocal8Bit(name);
    ::fcntl(masterFd, F_SETFL, ::fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    // A program started meanwhile (the tool under test) must not inherit the
    // module's side of the line: the hang-up would never reach it.
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);

    readNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::readMaster);
    writeNotifier = new QSocketNotifier(masterFd, QSocketNotifier::Write, this);
    // A master is nearly always writable, so the notifier stays off until flushOutput leaves bytes
    // behind.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::flushOutput);
    return true;
}

// Both ends of a pseudo-terminal share the slave's settings, where the
// program that opened the slave path put its rate.
int PseudoTerminal::lineRate() const
{
    termios settings{};
    if (slaveFd < 0 || ::tcgetattr(slaveFd, &settings) != 0)
        return 0;
    // Only the output speed is read; the tool is taken to set both speeds alike.
    return rateOf(::cfgetospeed(&settings));
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    if (!isOpen())
        return;
    // Appending before flushing keeps new bytes behind any that are still waiting.
    pendingOutput += bytes;
    flushOutput();
}

void PseudoTerminal::flushOutput()
{
    while (!pendingOutput.isEmpty()) {
        const ssize_t written = ::write(masterFd, pendingOutput.constData(), size_t(pendingOutput.size()));
        if (written <= 0)
            break; // the line is full: wait until it drains
        pendingOutput.remove(0, int(written));
    }
    // While bytes remain, the write notifier calls flushOutput again once the master can take
    // more.
    writeNotifier->setEnabled(!pendingOutput.isEmpty());
}

void PseudoTerminal::readMaster()
{
    QByteArray bytes;
    char chunk[4096];
    // Reads until the master has nothing left, 4096 bytes at a time, so one notification yields a
    // single received() signal.
    for (;;) {
        const ssize_t count = ::read(masterFd, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, int(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // End of file or a real error stops the notifier from firing again on a dead descriptor;
        // bytes already read are still emitted.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            readNotifier->setEnabled(false); // nothing more will ever come
        break;
    }
    if (!bytes.isEmpty())
        emit received(bytes);
}

void PseudoTerminal::hangUp()
{
    // Notifiers go before their descriptors close. Everything resets to -1 or null, so the
    // destructor's second call after an explicit hangUp does nothing.
    delete readNotifier;
    delete writeNotifier;
    readNotifier = writeNotifier = nullptr;
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = slaveFd = -1;
    pendingOutput.clear();
}
