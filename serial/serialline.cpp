#include "serialline.h"

#include <unistd.h>

bool openSerialLine(QSerialPort &port, const QString &portName, int baudRate)
{
    port.setPortName(portName);
    port.setBaudRate(baudRate);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    port.setParity(QSerialPort::NoParity);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite) && port.isReadable();
}

QString portFailureMessage(const QSerialPort &port, const QString &portName)
{
    QString message = QStringLiteral("无法打开串口 %1：%2").arg(portName, port.errorString());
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
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

bool writeToLine(QSerialPort &port, const QByteArray &bytes)
{
    if (!port.isOpen() || port.write(bytes) != bytes.size())
        return false;
    port.flush();
    return true;
}

QString followModuleRate(QSerialPort &port, qint32 rate)
{
    if (!port.isOpen() || port.baudRate() == rate)
        return QString();
    if (!port.setBaudRate(rate))
        return QStringLiteral("串口无法改为波特率 %1：%2").arg(rate).arg(port.errorString());
    return QStringLiteral("串口波特率改为 %1（模块重启后的波特率）").arg(rate);
}
