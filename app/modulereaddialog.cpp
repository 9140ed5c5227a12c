/*
 * Builds a three-column table that compares each setting read from the module with the value the
 * form holds for it, marks and counts the rows that differ, and masks key values until the check
 * box is ticked. The constructor copies the reading, the form values and the locked field names,
 * calls fillTable once, then builds the note, the buttons and the layout around the table and
 * sizes it from its headers. Each value item keeps its real text under Qt::UserRole, so showKeys
 * can switch between that text and the mask using the table alone. The fill button only accepts
 * the dialog; the caller reads reading() and puts the values in the form.
 */
#include "modulereaddialog.h"

#include "formfields.h"
#include "keymask.h"
#include "valuecheck.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Background given to all three items of a row whose module value differs from the form's.
const QColor differenceColour(255, 215, 210);
// Key of the module's mode setting; its row is compared with the form's role page, not with a
// field.
const QString roleKey = QStringLiteral("WMODE");

QString roleName(int rolePage)
{
    // Page 0 gives AP and page 1 gives STA. Any other page, such as a negative unknown one, gives
    // a null string, which formSide passes on, so the mode row is then neither compared nor
    // marked.
    return rolePage == 0 ? QStringLiteral("AP") : rolePage == 1 ? QStringLiteral("STA") : QString();
}

bool isKey(const ModuleSetting &setting)
{
    // A row is masked when it is the WifiPassword setting, or when it is bound to any field whose
    // name starts with lineEdit_Password.
    return setting.key == QLatin1String("WifiPassword") || setting.field.startsWith(QLatin1String("lineEdit_Password"));
}

// The form's side of a setting: the role page for the module's mode, the
// field's value otherwise; null when the form has nothing to compare.
QString formSide(const ModuleSetting &setting, const FormValues &form)
{
    // This is checked before the field, so the mode row takes the role page whatever field it
    // names.
    if (setting.key == roleKey)
        return roleName(form.rolePage);
    // With no field there is no form side: the row shows a dash and is never counted as different.
    if (setting.field.isEmpty())
        return QString();
    return formFieldValue(form, setting.field);
}

bool differs(const ModuleSetting &setting, const QString &formValue)
{
    // Only a null form side skips the comparison. An empty field still compares, so a module value
    // "x" against an empty field differs.
    if (formValue.isNull())
        return false;
    // The module may name its mode in another case; every other value is
    // compared as the module would take it.
    const Qt::CaseSensitivity cs = setting.key == roleKey ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Both sides are trimmed first. Module "ap " against form "AP" is equal for WMODE, but "Abc"
    // against "abc" differs for any other key.
    return QString::compare(setting.value.trimmed(), formValue.trimmed(), cs) != 0;
}

// An item that holds its real text and shows it, or the mask for a key.
QTableWidgetItem *valueItem(const QString &value, bool key)
{
    // An empty key shows empty rather than masked, so an unset key cannot be taken for a set one.
    auto *item = new QTableWidgetItem(key && !value.isEmpty() ? hiddenKey : value);
    item->setData(Qt::UserRole, value);
    // The flags leave out ItemIsEditable: cells can be selected but not changed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

ModuleReadDialog::ModuleReadDialog(const ModuleReading &reading, const FormValues &form, const QStringList &locked,
                                   QWidget *parent)
    : QDialog(parent)
    , moduleReading(reading)
    , formValues(form)
    , lockedFields(locked)
    , summary(new QLabel(this))
    , settingsTable(new QTableWidget(this))
    , keysShown(new QCheckBox(QStringLiteral("显示密码"), this))
    , fillButton(new QPushButton(QStringLiteral("填入表单"), this))
{
    setWindowTitle(QStringLiteral("模块当前配置"));
    setObjectName(QStringLiteral("ModuleReadDialog"));
    settingsTable->setObjectName(QStringLiteral("tableWidget_module"));
    keysShown->setObjectName(QStringLiteral("checkBox_showKeys"));
    fillButton->setObjectName(QStringLiteral("pushButton_fill"));
    summary->setObjectName(QStringLiteral("label_summary"));
    summary->setWordWrap(true);

    // Must run before the sizing at the end, which reads header lengths from the filled and
    // resized columns.
    fillTable();

    auto *note = new QLabel(this);
    note->setWordWrap(true);
    QString noteText = moduleReading.rolePage >= 0
        ? QStringLiteral("“填入表单”切换到 %1模式 页，把读到的设置填入表单，不向模块发送任何命令。")
              .arg(roleName(moduleReading.rolePage))
        : QStringLiteral("“填入表单”把读到的设置填入表单，不向模块发送任何命令。");
    // The sentence about grey fields is added only when at least one setting's field is in the
    // locked list.
    bool anyLocked = false;
    for (const ModuleSetting &setting : moduleReading.settings)
        anyLocked = anyLocked || lockedFields.contains(setting.field);
    if (anyLocked)
        noteText += QStringLiteral("灰色的字段由配置文件决定，不填入。");
    note->setText(noteText);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(fillButton, QDialogButtonBox::AcceptRole);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("pushButton_close"));
    // Close is the default button, so pressing Enter does not fill the form.
    close->setDefault(true);
    fillButton->setToolTip(QStringLiteral("把模块的设置填入参数配置区"));
    // Filling is possible when the mode is known or at least one setting names a field; otherwise
    // the button is disabled.
    bool anyField = moduleReading.rolePage >= 0;
    for (const ModuleSetting &setting : moduleReading.settings)
        anyField = anyField || !setting.field.isEmpty();
    fillButton->setEnabled(anyField);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(keysShown, &QCheckBox::toggled, this, &ModuleReadDialog::showKeys);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(settingsTable);
    layout->addWidget(keysShown);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // Wide and tall enough for every row without scrolling, where the screen
    // allows.
    const int tableWidth = settingsTable->verticalHeader()->width() + settingsTable->horizontalHeader()->length()
        + 2 * settingsTable->frameWidth() + 24;
    const int tableHeight = settingsTable->horizontalHeader()->height() + settingsTable->verticalHeader()->length()
        + 2 * settingsTable->frameWidth() + 4;
    // At least 420 wide, and at most 480 high so a long reading scrolls. Example: a 30 px header,
    // 20 rows of 22 px and two 1 px frames give 30 + 440 + 2 + 4 = 476, just under the cap.
    settingsTable->setMinimumSize(qMax(tableWidth, 420), qMin(tableHeight, 480));
}

void ModuleReadDialog::fillTable()
{
    settingsTable->setColumnCount(3);
    settingsTable->setHorizontalHeaderLabels({QStringLiteral("设置"), QStringLiteral("模块"), QStringLiteral("表单")});
    // One row per setting, in order, so a row index is also the index into moduleReading.settings;
    // showKeys relies on this.
    settingsTable->setRowCount(moduleReading.settings.size());
    settingsTable->verticalHeader()->hide();
    settingsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    settingsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    settingsTable->setWordWrap(false);

    // Reset here, so the count covers this fill only.
    differing = 0;
    for (int row = 0; row < moduleReading.settings.size(); ++row) {
        const ModuleSetting &setting = moduleReading.settings.at(row);
        const bool key = isKey(setting);
        const QString formValue = formSide(setting, formValues);
        QString label = setting.label;
        if (label.isEmpty())
            label = setting.field.isEmpty() ? setting.key : fieldLabel(setting.field);

        auto *name = new QTableWidgetItem(label);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QTableWidgetItem *module = valueItem(setting.value, key);
        QTableWidgetItem *inForm = formValue.isNull() ? valueItem(QStringLiteral("—"), false) : valueItem(formValue, key);

        const bool different = differs(setting, formValue);
        for (QTableWidgetItem *item : {name, module, inForm}) {
            // DiffersRole is set on every item, false as well as true, so it can be read from any
            // cell.
            item->setData(DiffersRole, different);
            if (different) {
                item->setBackground(differenceColour);
                item->setToolTip(QStringLiteral("模块与表单不同"));
            }
        }
        if (different) {
            ++differing;
            QFont bold = module->font();
            bold.setBold(true);
            module->setFont(bold);
        }
        if (lockedFields.contains(setting.field)) {
            inForm->setForeground(QColor(120, 120, 120));
            inForm->setToolTip(QStringLiteral("由配置文件决定，填入表单时不改"));
        }
        // Items are created with new and handed to the table, which takes ownership of them.
        settingsTable->setItem(row, SettingColumn, name);
        settingsTable->setItem(row, ModuleColumn, module);
        settingsTable->setItem(row, FormColumn, inForm);
    }
    // Columns are sized only after every item is set, then the last column stretches to fill the
    // rest.
    settingsTable->resizeColumnsToContents();
    settingsTable->resizeRowsToContents();
    settingsTable->horizontalHeader()->setStretchLastSection(true);

    const QString mode = moduleReading.rolePage >= 0
        ? QStringLiteral("模块为 %1 模式").arg(roleName(moduleReading.rolePage))
        : QStringLiteral("模块模式未知");
    // With 12 settings and 3 of them differing, the text reads "…读到 12 项设置，3 项与表单不同（已标出）。".
    summary->setText(differing == 0
                         ? QStringLiteral("%1，读到 %2 项设置，与表单相同。").arg(mode).arg(moduleReading.settings.size())
                         : QStringLiteral("%1，读到 %2 项设置，%3 项与表单不同（已标出）。")
                               .arg(mode)
                               .arg(moduleReading.settings.size())
                               .arg(differing));
}

void ModuleReadDialog::setKeysShown(bool shown)
{
    // Works through the check box, whose toggled signal calls showKeys, so the box and the table
    // stay in step.
    keysShown->setChecked(shown);
}

void ModuleReadDialog::showKeys(bool shown)
{
    for (int row = 0; row < moduleReading.settings.size(); ++row) {
        // Only key rows are touched; the setting column never holds a value.
        if (!isKey(moduleReading.settings.at(row)))
            continue;
        for (int column : {ModuleColumn, FormColumn}) {
            QTableWidgetItem *item = settingsTable->item(row, column);
            const QString value = item->data(Qt::UserRole).toString();
            // The text comes from the UserRole copy, so masking and unmasking in any order loses
            // nothing.
            item->setText(shown || value.isEmpty() ? value : hiddenKey);
        }
    }
    // Unmasked text can be wider than the mask, so the columns are sized again.
    settingsTable->resizeColumnsToContents();
}
