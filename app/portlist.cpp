// MainWindow's port list: the platform's serial ports, read again each time
// the list opens, then the extra ports named in the environment.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QSerialPortInfo>

namespace {

// What the platform knows of a port, for its tool tip.
QString portDescription(const QSerialPortInfo &port)
{
    QStringList known;
    if (!port.description().isEmpty())
        known << port.description();
    if (!port.manufacturer().isEmpty())
        known << port.manufacturer();
    known << port.systemLocation();
    return known.join(QStringLiteral(" · "));
}

} // namespace

// Keeps the chosen port chosen when it is still there.
void MainWindow::refreshPortList()
{
    PortComboBox *box = form->comboBox_serialPort;
    const QString chosen = box->currentText();
    QSignalBlocker quiet(box);
    box->clear();
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        box->addItem(port.portName());
        box->setItemData(box->count() - 1, portDescription(port), Qt::ToolTipRole);
    }
    const QString extra = qEnvironmentVariable("WIFITOOL_EXTRA_PORTS");
    for (const QString &path : extra.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        box->addItem(path);
        box->setItemData(box->count() - 1, path, Qt::ToolTipRole);
    }
    const int index = box->findText(chosen);
    if (index >= 0)
        box->setCurrentIndex(index);
    else if (!chosen.isEmpty() && box->isEditable())
        box->setEditText(chosen);
    quiet.unblock();
    box->updateToolTip();
}
