#ifndef FIELDRULES_H
#define FIELDRULES_H

#include <QString>
#include <QStringList>

// What the module accepts in a value that a command carries.
enum class FieldRule {
    Text,        // anything but empty, "," CR or LF: the module splits parameters at ","
    NetworkName, // Text, at most 32 bytes in UTF-8
    WpaKey,      // Text, 8 to 63 bytes in UTF-8, or 64 hex digits
    Ipv4,        // four numbers 0 to 255, dotted
    Port,        // a number 1 to 65535
    PackTime,    // the packing interval: a number of ms, 0 to 10000
    BaudRate,    // one of the rates the module's UART takes
    DataBits,    // 5 to 8
    StopBits,    // 1 or 2
    Parity,      // NONE, EVEN, ODD, MARK or SPACE
    Flow,        // NFC (none) or FC (hardware)
    Protocol,    // TCP or UDP
    Addressing,  // a station's: DHCP or STATIC
};

// The rates the module's UART takes, most common first.
QStringList moduleBaudRates();

// Why the module would not take `value`, in the words the technician reads;
// an empty string when the value is good.
QString fieldProblem(FieldRule rule, const QString &value);

#endif // FIELDRULES_H
