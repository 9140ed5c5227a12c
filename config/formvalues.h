#ifndef FORMVALUES_H
#define FORMVALUES_H

#include <QString>

// What the parameter form holds, as plain text: the values a conversation
// builds its commands from and compares the read-back with. The window reads
// them from its widgets each time a command is built; the command line fills
// them from a profile once.
struct FormValues
{
    int rolePage = 1; // the Wi-Fi role page: 0 access point ("AP模式"), 1 station ("STA模式")
    int devType = 0;  // 0 环境参数测试仪, 1 HKT-330, 2 USR-W610

    // The module's own UART and its socket.
    QString baudRate, dataBit, checkBit, stopBit, flow, packTime;
    QString protocol; // "TCP" or "UDP"
    QString netPort, netIp;

    // The access point's network and addressing.
    QString apName, apKey, apIp, apMask;

    // The station's network and addressing.
    QString staName, staKey;
    QString staType; // "DHCP" or "STATIC"
    QString staIp, staMask, staGateway;

    bool accessPoint() const { return rolePage == 0; }
    bool staticStation() const { return !staType.contains(QLatin1String("DHCP")); }
    const QString &networkName() const { return accessPoint() ? apName : staName; }
    const QString &key() const { return accessPoint() ? apKey : staKey; }
};

#endif // FORMVALUES_H
