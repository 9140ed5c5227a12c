// MainWindow's reports to the technician beyond the transcript's exchange:
// progress and outcome in the status bar, and a notice when the module does
// not answer.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QStatusBar>
#include <QTimer>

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

void MainWindow::finishConversation(Outcome outcome, const QString &line)
{
    tell(line);
    emit conversationFinished(outcome, line);
}

// Called for each write that the module must answer: a command, a query, or
// "+++" awaiting its "a". The status bar tells where the conversation is.
void MainWindow::expectAnswerTo(const QString &command)
{
    commandInFlight = command;
    answerWatch->start(answerNoticeMs);
    if (command == QLatin1String("+++"))
        showStatus(QStringLiteral("进入命令模式…"));
    else if (checkMode == 1)
        showStatus(QStringLiteral("正在确认配置：%1").arg(command));
    else
        showStatus(QStringLiteral("正在配置（第%1步）：%2").arg(configStep).arg(command));
}

void MainWindow::answerArrived()
{
    answerWatch->stop();
    commandInFlight.clear();
}

// The conversation keeps waiting: a late answer still counts. The notice
// comes once for each command, since only a new write starts the watch again.
void MainWindow::noticeMissingAnswer()
{
    if (commandInFlight.isEmpty() || stopped)
        return;
    const QString notice = QStringLiteral("模块无应答：%1（请检查串口、波特率和模块是否通电）").arg(commandInFlight);
    tell(notice);
    emit answerOverdue(commandInFlight);
}

void MainWindow::reportPassedCheck()
{
    finishConversation(Outcome::Passed, QStringLiteral("配置完成，确认通过"));
}
