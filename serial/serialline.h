#ifndef SERIALLINE_H
#define SERIALLINE_H

#include <QByteArray>
#include <QSerialPort>
#include <QString>

// The serial line to the module, as the window and the command line both use
// it: 8 data bits, no parity, one stop bit, no flow control.
bool openSerialLine(QSerialPort &port, const QString &portName, int baudRate);

// Which port did not open and why, with the usual remedy.
QString portFailureMessage(const QSerialPort &port, const QString &portName);

// When the far end of the line goes away (a USB adapter pulled, a pty's
// master closed), Qt 5's QSerialPort keeps reporting ReadError without end
// and the port stays "open". Every open() reports NoError.
bool lineLost(QSerialPort::SerialPortError error);

// Hands the bytes to the port and pushes them out at once, so that a wait
// that follows starts after they left. False when the port took nothing.
bool writeToLine(QSerialPort &port, const QByteArray &bytes);

// Puts an open line at `rate` (the rate a restarted module came back at).
// What to tell: that the rate changed, or why it could not; empty when the
// line was at that rate already or is closed.
QString followModuleRate(QSerialPort &port, qint32 rate);

#endif // SERIALLINE_H
