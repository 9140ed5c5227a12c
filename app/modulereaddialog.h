#ifndef MODULEREADDIALOG_H
#define MODULEREADDIALOG_H

#include "formvalues.h"
#include "modulereading.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "模块当前配置": what "读取模块配置" found, one row per setting (setting,
// module, form), the rows where the module differs from the form marked.
// Keys show as "********" unless "显示密码" is ticked. "填入表单" accepts the
// dialog: the window then puts the module's values in the form.
class ModuleReadDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column { SettingColumn, ModuleColumn, FormColumn };
    // True on each item of a row whose module value differs from the form's.
    static constexpr int DiffersRole = Qt::UserRole + 1;

    // `locked` names the fields that "填入表单" leaves as they are.
    ModuleReadDialog(const ModuleReading &reading, const FormValues &form, const QStringList &locked = {},
                     QWidget *parent = nullptr);

    const ModuleReading &reading() const { return moduleReading; }
    QTableWidget *table() const { return settingsTable; }
    // Rows whose module value differs from the form's.
    int differences() const { return differing; }
    void setKeysShown(bool shown);

private:
    void fillTable();
    void showKeys(bool shown);

    ModuleReading moduleReading;
    FormValues formValues;
    QStringList lockedFields;
    int differing = 0;
    QLabel *summary;
    QTableWidget *settingsTable;
    QCheckBox *keysShown;
    QPushButton *fillButton;
};

#endif // MODULEREADDIALOG_H
