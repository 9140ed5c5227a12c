/*
 * Opens the line to the module at 8 data bits, no parity, one stop bit and no flow control. It
 * words why a port would not open, tells a lost line from other port errors, and writes with an
 * immediate flush. It also moves an open line to the UART setting the module carries in AT+UART.
 * Each function works on a QSerialPort the caller owns and keeps no state of its own beyond two
 * constant lookup tables.
 */
#include "serialline.h"

#include <QHash>

#include <unistd.h>

bool openSerialLine(QSerialPort &port, const QString &portName, int baudRate)
{
    port.setPortName(portName);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    port.setParity(QSerialPort::NoParity);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // A port that opens but is not readable also counts as not opened.
    return port.open(QIODevice::ReadWrite) && port.isReadable();
}

QString portFailureMessage(const QSerialPort &port, const QString &portName)
{
    QString message = QStringLiteral("无法打开串口 %1：%2").arg(portName, port.errorString());
    // Only permission, not-a-serial-device and not-found errors get a remedy; any other error
    // leaves just the port name and Qt's own text.
    if (port.error() == QSerialPort::PermissionError) {
        // Root may open any port: then only another program can be in the way.
        if (::geteuid() == 0)
            message += QStringLiteral("（另一个程序正占用该串口）");
        else
            message += QStringLiteral("（没有访问权限：把用户加入 dialout 组，sudo usermod -aG dialout $USER，"
                                      "再重新登录；或另一个程序正占用该串口）");
    } else if (port.error() == QSerialPort::UnsupportedOperationError) {
        // A file or device that takes no serial settings ("Inappropriate
        // ioctl for device"): a regular file, /dev/null, a mistyped path.
        message += QStringLiteral("（%1 不是串口设备：请选择串口，如 /dev/ttyUSB0 或 /dev/ttyACM0）").arg(portName);
    } else if (port.error() == QSerialPort::DeviceNotFoundError) {
        message += QStringLiteral("（找不到该串口：检查连接线，再打开串口列表刷新）");
    }
    return message;
}

bool lineLost(QSerialPort::SerialPortError error)
{
    // Other errors, a write error or a timeout among them, do not count as the line being gone.
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

bool writeToLine(QSerialPort &port, const QByteArray &bytes)
{
    // A write that takes fewer bytes than it was given counts as a failure and is not flushed.
    if (!port.isOpen() || port.write(bytes) != bytes.size())
        return false;
    port.flush();
    return true;
}

QString followModuleUart(QSerialPort &port, const QString &uart)
{
    if (!port.isOpen())
        return QString();
    static const QHash<QString, QSerialPort::Parity> parities{
        {QStringLiteral("NONE"), QSerialPort::NoParity},   {QStringLiteral("EVEN"), QSerialPort::EvenParity},
        {QStringLiteral("ODD"), QSerialPort::OddParity},    {QStringLiteral("MARK"), QSerialPort::MarkParity},
        {QStringLiteral("SPACE"), QSerialPort::SpaceParity}};
    static const QHash<QString, QSerialPort::FlowControl> flows{
        {QStringLiteral("NFC"), QSerialPort::NoFlowControl}, {QStringLiteral("FC"), QSerialPort::HardwareControl}};
    const QStringList parts = uart.split(QLatin1Char(','));
    bool rateOk = false;
    bool dataOk = false;
    const qint32 rate = parts.value(0).toInt(&rateOk);
    const int dataBits = parts.value(1).toInt(&dataOk);
    const QString stop = parts.value(2);
    // parts.value gives empty text past the end, so short input never indexes out of range;
    // "115200,8,1,EVEN,NFC" passes, while "9600,8,1,NONE" (four parts) or "9600,8,1,none,NFC"
    // (lowercase) is refused.
    if (parts.size() != 5 || !rateOk || rate <= 0 || !dataOk || dataBits < 5 || dataBits > 8
        || (stop != QLatin1String("1") && stop != QLatin1String("2")) || !parities.contains(parts[3])
        || !flows.contains(parts[4]))
        return QStringLiteral("串口无法改为 %1：不是模块的串口设置").arg(uart);
    const auto data = QSerialPort::DataBits(dataBits);
    const auto stopBits = stop == QLatin1String("2") ? QSerialPort::TwoStop : QSerialPort::OneStop;
    const QSerialPort::Parity parity = parities.value(parts[3]);
    const QSerialPort::FlowControl flow = flows.value(parts[4]);
    const bool framingKept = port.dataBits() == data && port.stopBits() == stopBits && port.parity() == parity
                             && port.flowControl() == flow;
    if (framingKept && port.baudRate() == rate)
        return QString();
    // The setters run in order and stop at the first one that fails, so any setting applied before
    // it stays.
    if (!port.setBaudRate(rate) || !port.setDataBits(data) || !port.setStopBits(stopBits) || !port.setParity(parity)
        || !port.setFlowControl(flow))
        return QStringLiteral("串口无法改为 %1：%2").arg(uart, port.errorString());
    if (framingKept)
        return QStringLiteral("串口波特率改为 %1（模块重启后的波特率）").arg(rate);
    return QStringLiteral("串口设置改为 %1（模块重启后的串口设置）").arg(uart);
}
