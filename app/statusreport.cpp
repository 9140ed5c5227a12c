// MainWindow's reports to the technician beyond the transcript's exchange:
// the status bar, and the outcome of a conversation.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QMessageBox>
#include <QStatusBar>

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

// The conversation has already put its outcome line in the transcript and
// the status bar; a failure also gets its box.
void MainWindow::reportOutcome(Conversation::Outcome outcome, const QString &message, const QString &detail,
                               const QList<RefusedValue> &)
{
    emit conversationFinished(outcome, detail.isEmpty() ? message : message + QStringLiteral("：") + detail);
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

// A modal box with the fixed text and no title; the detail below it.
void MainWindow::showFailure(const QString &message, const QString &detail)
{
    QMessageBox box;
    box.setText(message);
    box.setInformativeText(detail);
    box.exec();
}
