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

// Puts an open line at the module's UART setting as AT+UART carries it:
// rate, data bits, stop bits, parity, flow ("9600,8,1,NONE,NFC"), the
// setting a restarted module comes back with. What to tell: that the line
// changed, or why it could not; empty when the line had that setting
// already or is closed.
QString followModuleUart(QSerialPort &port, const QString &uart);

#endif // SERIALLINE_H
