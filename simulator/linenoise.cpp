#include "linenoise.h"

#include <QVector>

#include <cmath>

namespace {

// The line level bit by bit at the sender's rate: each byte a low start bit,
// its data bits from the lowest, a high stop bit.
QVector<bool> waveform(const QByteArray &bytes)
{
    QVector<bool> bits;
    bits.reserve(bytes.size() * 10);
    for (const char byte : bytes) {
        bits << false;
        for (int bit = 0; bit < 8; ++bit)
            bits << bool((quint8(byte) >> bit) & 1);
        bits << true;
    }
    return bits;
}

} // namespace

QByteArray heardAtRate(const QByteArray &sent, int sentRate, int heardRate)
{
    if (sentRate == heardRate && sentRate > 0)
        return sent;
    if (sentRate <= 0 || heardRate <= 0)
        return QByteArray();

    const QVector<bool> bits = waveform(sent);
    // The level at a moment counted in the sender's bit times; the line idles
    // high before and after.
    const auto level = [&bits](double at) {
        const auto index = qint64(std::floor(at));
        return index < 0 || index >= bits.size() || bits.at(int(index));
    };
    // The receiver's bit time, in the sender's bit times.
    const double bitTime = double(sentRate) / double(heardRate);

    QByteArray heard;
    double from = 0; // the receiver looks for a start bit from here
    for (int edge = int(std::ceil(from)); edge < bits.size(); edge = int(std::ceil(from))) {
        // A frame starts where the line falls from high to low.
        while (edge < bits.size() && (bits.at(edge) || !level(edge - 1)))
            ++edge;
        if (edge >= bits.size())
            break;
        const auto sample = [&](int bit) { return level(edge + (bit + 0.5) * bitTime); };
        if (sample(0)) { // a glitch, not a start bit
            from = edge + 0.5 * bitTime;
            continue;
        }
        quint8 byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte |= quint8(sample(bit + 1)) << bit;
        const double stopAt = edge + 9.5 * bitTime;
        from = stopAt;
        if (sample(9)) {
            heard += char(byte);
        } else if (byte == 0) {
            // A break: the receiver waits until the line is high again.
            heard += '\0';
            int high = int(std::ceil(stopAt));
            while (high < bits.size() && !bits.at(high))
                ++high;
            from = qMax(from, double(high));
        }
        // Any other frame with a low stop bit is lost.
    }
    return heard;
}
