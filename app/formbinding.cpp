// MainWindow's form as the conversation sees it: the values of the widgets as
// plain text, the four profile buttons that fill them, and the sequence
// operations, which hand over to the conversation.

#include "mainwindow.h"

#include "formfields.h"
#include "mainwindowform.h"
#include "profiles.h"

#include <QHash>

const QList<FormField> &formFields()
{
    static const QList<FormField> fields{
        {"comboBox_STA_type", &FormValues::staType},
        {"lineEdit_BaudRate", &FormValues::baudRate},
        {"lineEdit_DataBit", &FormValues::dataBit},
        {"lineEdit_CheckBit", &FormValues::checkBit},
        {"lineEdit_StopBit", &FormValues::stopBit},
        {"lineEdit_Flow", &FormValues::flow},
        {"lineEdit_PackTime", &FormValues::packTime},
        {"comboBox_ProtocolType", &FormValues::protocol},
        {"lineEdit_NetPort", &FormValues::netPort},
        {"lineEdit_NetIP", &FormValues::netIp},
        {"lineEdit_WifiName_AP", &FormValues::apName},
        {"lineEdit_Password_AP", &FormValues::apKey},
        {"lineEdit_IP_AP", &FormValues::apIp},
        {"lineEdit_Code_AP", &FormValues::apMask},
        {"lineEdit_WifiName_STA", &FormValues::staName},
        {"lineEdit_Password_STA", &FormValues::staKey},
        {"lineEdit_IP_STA", &FormValues::staIp},
        {"lineEdit_Code_STA", &FormValues::staMask},
        {"lineEdit_Gateway_STA", &FormValues::staGateway},
    };
    return fields;
}

QString formFieldValue(const FormValues &values, const QString &objectName)
{
    for (const FormField &field : formFields()) {
        if (objectName == QLatin1String(field.objectName))
            return values.*field.member;
    }
    return QString();
}

namespace {

QString fieldText(const QWidget *widget)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentText();
    return QString();
}

// A combo box shows only one of its items: a text it has not is left out.
void showFieldText(QWidget *widget, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
        const int index = box->findText(text);
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}

} // namespace

QWidget *MainWindow::formField(const FormField &field) const
{
    return findChild<QWidget *>(QLatin1String(field.objectName));
}

FormValues MainWindow::formValues() const
{
    FormValues v;
    v.rolePage = form->tabWidget_WIFIMode->currentIndex();
    v.devType = devType;
    for (const FormField &field : formFields())
        v.*field.member = fieldText(formField(field));
    return v;
}

void MainWindow::showFormValues(const FormValues &v)
{
    // The page change first, as a technician would see it.
    form->tabWidget_WIFIMode->setCurrentIndex(v.rolePage);
    for (const FormField &field : formFields())
        showFieldText(formField(field), v.*field.member);
}

void MainWindow::on_pushButton_defaultAP_Cfg_clicked()
{
    loadProfile(QStringLiteral("defaultAP"));
}

void MainWindow::on_pushButton_defaultSTA_Cfg_clicked()
{
    loadProfile(QStringLiteral("defaultSTA"));
}

void MainWindow::on_pushButton_customAP_clicked()
{
    loadProfile(QStringLiteral("customAP"));
}

void MainWindow::on_pushButton_customSTA_clicked()
{
    loadProfile(QStringLiteral("customSTA"));
}

// A factory profile locks the parameter area; a custom one leaves it open.
// A run under way ends first ("配置已中止"): nothing of the new profile goes
// out until a run is started again.
// The result of the run before no longer speaks for the form.
void MainWindow::loadProfile(const QString &group)
{
    conversation->abort();
    FormValues values = formValues();
    applyProfile(*settings, group, &values);
    showFormValues(values);
    form->groupBox_3->setEnabled(!isFactoryProfile(group));
    profileChosen = true;
    loadedProfile = group;
    remember(QStringLiteral("profile"), group);
    clearResult();
}

QPushButton *MainWindow::profileButton(const QString &group) const
{
    const QHash<QString, QPushButton *> buttons{
        {QStringLiteral("defaultAP"), form->pushButton_defaultAP_Cfg},
        {QStringLiteral("defaultSTA"), form->pushButton_defaultSTA_Cfg},
        {QStringLiteral("customAP"), form->pushButton_customAP},
        {QStringLiteral("customSTA"), form->pushButton_customSTA},
    };
    return buttons.value(group, nullptr);
}

const QStringList &MainWindow::profileOnlyFields()
{
    static const QStringList fields{
        QStringLiteral("lineEdit_BaudRate"), QStringLiteral("lineEdit_DataBit"), QStringLiteral("lineEdit_CheckBit"),
        QStringLiteral("lineEdit_StopBit"),  QStringLiteral("lineEdit_Flow"),    QStringLiteral("lineEdit_PackTime"),
    };
    return fields;
}

// The fields "填入表单" leaves as they are: those only a profile fills. (The
// area a factory profile locks gives way to the custom profile; see below.)
QStringList MainWindow::lockedFields() const
{
    return profileOnlyFields();
}

// "填入表单": the module's settings become the form's, as if typed. A form
// that could not be sent as filled (no profile yet) or not be typed into (a
// factory profile's locked area) first takes the custom profile of the
// module's role, which leaves the area open and brings the UART values from
// the file. Fields that stay locked keep their values. Nothing is sent.
// Returns how many fields were filled.
int MainWindow::fillFromModule(const ModuleReading &reading)
{
    if (reading.rolePage == 0 || reading.rolePage == 1) {
        if (!profileChosen || isFactoryProfile(loadedProfile))
            loadProfile(reading.rolePage == 0 ? QStringLiteral("customAP") : QStringLiteral("customSTA"));
        form->tabWidget_WIFIMode->setCurrentIndex(reading.rolePage);
    }
    int filled = 0;
    for (const ModuleSetting &setting : reading.settings) {
        QWidget *field = setting.field.isEmpty() ? nullptr : findChild<QWidget *>(setting.field);
        if (!field || !field->isEnabled())
            continue;
        showFieldText(field, setting.value);
        ++filled;
    }
    return filled;
}

void MainWindow::apConfigStep(int step)
{
    conversation->apConfigStep(step);
}

void MainWindow::apConfigStepW610(int step)
{
    conversation->apConfigStepW610(step);
}

void MainWindow::staConfigStep(int step)
{
    conversation->staConfigStep(step);
}

void MainWindow::staConfigStepW610(int step)
{
    conversation->staConfigStepW610(step);
}

void MainWindow::checkStatusStep(int step)
{
    conversation->checkStatusStep(step);
}

void MainWindow::checkStatusStepW610(int step)
{
    conversation->checkStatusStepW610(step);
}

void MainWindow::sendCommand(const QString &command)
{
    conversation->sendCommand(command);
}

QStringList MainWindow::splitReply(const QByteArray &reply)
{
    return Conversation::splitReply(reply);
}
