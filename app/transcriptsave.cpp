// MainWindow's saving of the transcript: "保存记录…" in the transcript's
// context menu and Ctrl+S write it as UTF-8 text to a file the user picks.

#include "mainwindow.h"

#include "mainwindowform.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>

void MainWindow::setUpTranscriptSaving()
{
    auto *save = new QAction(QStringLiteral("保存记录…"), this);
    save->setObjectName(QStringLiteral("action_saveTranscript"));
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    connect(save, &QAction::triggered, this, &MainWindow::chooseTranscriptFile);
    addAction(save);

    QTextEdit *transcript = form->textEdit;
    transcript->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(transcript, &QWidget::customContextMenuRequested, this, [transcript, save](const QPoint &at) {
        std::unique_ptr<QMenu> menu(transcript->createStandardContextMenu(at));
        menu->addSeparator();
        menu->addAction(save);
        menu->exec(transcript->viewport()->mapToGlobal(at));
    });
}

void MainWindow::chooseTranscriptFile()
{
    if (form->textEdit->document()->isEmpty()) {
        saveTranscriptTo(QString()); // says why nothing is saved
        return;
    }
    // In the folder of the last save, while it is there.
    const QString name = QStringLiteral("wificonfig-%1.txt")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suggested =
        !saveFolder.isEmpty() && QFileInfo(saveFolder).isDir() ? QDir(saveFolder).filePath(name) : name;
    const QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("保存记录"), suggested,
                                                          QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (!fileName.isEmpty())
        saveTranscriptTo(fileName);
}

// Written whole or not at all: an existing file is replaced only once the
// new text is safely on disk. An empty transcript is not saved, and a save
// that failed gets its box: the technician believes the record is kept.
void MainWindow::saveTranscriptTo(const QString &fileName)
{
    QByteArray text = form->textEdit->toPlainText().toUtf8();
    if (text.isEmpty()) {
        showStatus(QStringLiteral("记录为空，未保存"));
        showBox(QMessageBox::Information, QStringLiteral("记录为空，未保存"),
                QStringLiteral("配置结果区还没有内容。"));
        return;
    }
    text += '\n';
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()) {
        showStatus(QStringLiteral("记录已保存：%1").arg(fileName));
        saveFolder = QFileInfo(fileName).absolutePath();
        remember(QStringLiteral("saveFolder"), saveFolder);
        return;
    }
    const QString failure = QStringLiteral("无法保存记录：%1").arg(fileName);
    showStatus(QStringLiteral("%1（%2）").arg(failure, file.errorString()));
    showBox(QMessageBox::Warning, failure, file.errorString());
}
