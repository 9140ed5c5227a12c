#ifndef LINENOISE_H
#define LINENOISE_H

#include <QByteArray>

// What a UART set to `heardRate` makes of bytes that another sent back to
// back at `sentRate` (8 data bits, no parity, one stop bit): the same bytes
// when the rates match, otherwise what its sampling finds on the wire. A
// frame whose stop bit is low is lost, as a port that ignores framing errors
// loses it, except a line held low for a whole frame (a break), which reads as
// a zero byte. A rate of 0 or less is one the far side cannot be at: nothing
// is heard then.
QByteArray heardAtRate(const QByteArray &sent, int sentRate, int heardRate);

#endif // LINENOISE_H
