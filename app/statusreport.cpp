// MainWindow's reports to the technician beyond the transcript's exchange:
// the status bar, the outcome of a conversation, the message boxes and the
// fields a refusal names.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStatusBar>

namespace {

// The mark of a field whose value was refused.
const char *const refusedStyle = "border: 2px solid rgb(220, 0, 0);";

} // namespace

void MainWindow::showStatus(const QString &text)
{
    form->statusBar->showMessage(text);
}

// A line the technician must see: in the transcript, so that a saved
// transcript keeps it, and in the status bar until the next one.
void MainWindow::tell(const QString &line)
{
    appendTranscript(line);
    showStatus(line);
}

bool MainWindow::refuseClosedPort()
{
    if (serialPort->isOpen())
        return false;
    tell(QStringLiteral("串口未打开"));
    emit conversationFinished(Conversation::Outcome::PortNotOpen, QStringLiteral("串口未打开"));
    return true;
}

// Until a profile button has filled the form, its fields are empty: a run
// would only be refused field by field. Nothing is sent.
bool MainWindow::refuseMissingProfile()
{
    if (profileChosen)
        return false;
    tell(QStringLiteral("请先选择一个配置"));
    showBox(QMessageBox::Information, QStringLiteral("请先选择一个配置"),
            QStringLiteral("在“配置选择区”按一个配置按钮，再按“一键配置”。"));
    form->pushButton_defaultAP_Cfg->setFocus();
    return true;
}

// The conversation has already put its outcome line in the transcript and
// the status bar; a failure also gets its box, and a refusal marks the
// fields it names.
void MainWindow::reportOutcome(Conversation::Outcome outcome, const QString &message, const QString &detail,
                               const QList<RefusedValue> &refused)
{
    const QString line = detail.isEmpty() ? message : message + QStringLiteral("：") + detail;
    emit conversationFinished(outcome, line);
    switch (outcome) {
    case Conversation::Outcome::Passed:
        // A reading that went well says so in its dialog, not as a pass.
        resultIndicator->setState(runKind == RunKind::Configuration ? ResultIndicator::State::Passed
                                                                    : ResultIndicator::State::None,
                                  line);
        break;
    case Conversation::Outcome::Aborted:
        resultIndicator->setState(ResultIndicator::State::Stopped, line);
        break;
    default:
        resultIndicator->setState(ResultIndicator::State::Failed, line);
        break;
    }
    if (outcome == Conversation::Outcome::BadValue)
        markRefusedFields(refused);
    switch (outcome) {
    case Conversation::Outcome::Rejected:
    case Conversation::Outcome::CheckFailed:
    case Conversation::Outcome::BadValue:
    case Conversation::Outcome::NoAnswer:
        if (!closing)
            showFailure(message, detail);
        break;
    default:
        break;
    }
}

// A red frame on each refused field until its value changes, and the focus
// on the first of them (the conversation names them in the form's order).
void MainWindow::markRefusedFields(const QList<RefusedValue> &refused)
{
    QWidget *first = nullptr;
    for (const RefusedValue &value : refused) {
        auto *field = findChild<QWidget *>(value.field);
        if (!field)
            continue;
        field->setStyleSheet(QString::fromLatin1(refusedStyle));
        if (!first && field->isEnabled() && field->isVisibleTo(this))
            first = field;
    }
    if (first)
        first->setFocus(Qt::OtherFocusReason);
}

// Clears the mark of a field once its value changes, by typing or a profile.
void MainWindow::watchRefusedMarks()
{
    for (QLineEdit *field : findChildren<QLineEdit *>()) {
        connect(field, &QLineEdit::textChanged, field, [field] {
            if (!field->styleSheet().isEmpty())
                field->setStyleSheet(QString());
        });
    }
    for (QComboBox *box : {form->comboBox_ProtocolType, form->comboBox_STA_type}) {
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), box, [box] {
            if (!box->styleSheet().isEmpty())
                box->setStyleSheet(QString());
        });
    }
}

void MainWindow::showFailure(const QString &message, const QString &detail)
{
    showBox(QMessageBox::Warning, message, detail);
}

// The indicator keeps the last outcome until something makes it stale; not
// while a run is under way.
void MainWindow::clearResult()
{
    if (!conversation->isRunning())
        resultIndicator->setState(ResultIndicator::State::None);
}

// A modal box over the window, titled with the window's name; the detail
// below the text. Qt sizes a box by its main text, so a short one ("设置失败")
// would wrap a long detail into a narrow column of short lines: the box is
// made wide enough for the longest line, up to four fifths of the screen
// (a command in the detail is a long piece that cannot be broken).
void MainWindow::showBox(QMessageBox::Icon icon, const QString &message, const QString &detail)
{
    QMessageBox box(icon, windowTitle(), message, QMessageBox::Ok, this);
    box.setInformativeText(detail);
    int widest = 0;
    for (const QString &line : (message + QLatin1Char('\n') + detail).split(QLatin1Char('\n')))
        widest = qMax(widest, box.fontMetrics().horizontalAdvance(line));
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int limit = screen ? screen->availableGeometry().width() * 4 / 5 : 640;
    const int iconColumn = 80; // the icon beside the text, and the margins
    if (auto *layout = qobject_cast<QGridLayout *>(box.layout()))
        layout->addItem(new QSpacerItem(qMin(widest + iconColumn, limit), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                        layout->rowCount(), 0, 1, layout->columnCount());
    box.exec();
}

// Asked before a window closes during a run: the module would be left half
// configured.
bool MainWindow::confirmQuitDuringRun()
{
    QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("配置尚未完成，确定退出？"),
                    QMessageBox::NoButton, this);
    QPushButton *quit = box.addButton(QStringLiteral("退出"), QMessageBox::AcceptRole);
    QPushButton *stay = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    box.exec();
    return box.clickedButton() == quit;
}
