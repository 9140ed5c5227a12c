/*
 * Shows a run's outcome as a bold, centred caption on a coloured background, looked up by state in
 * a fixed table, and puts the run's last line in its tool tip. The constructor fixes a minimum
 * width from the widest caption and starts at None.
 */
#include "resultindicator.h"

namespace {

// One row of the table: a state, its UTF-8 caption and its style sheet text.
struct Look
{
    ResultIndicator::State state;
    const char *caption;
    const char *style;
};

// White on a strong colour: readable from a step away at the bench.
const Look looks[] = {
    {ResultIndicator::State::None, "", ""},
    {ResultIndicator::State::Running, "进行中…", "color: white; background-color: rgb(40, 110, 190);"},
    {ResultIndicator::State::Passed, "通过", "color: white; background-color: rgb(30, 150, 60);"},
    {ResultIndicator::State::Failed, "失败", "color: white; background-color: rgb(210, 30, 30);"},
    {ResultIndicator::State::Stopped, "已中止", "color: black; background-color: rgb(240, 190, 40);"},
};

} // namespace

ResultIndicator::ResultIndicator(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("label_result"));
    setAlignment(Qt::AlignCenter);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    // The widest caption, so that the status text beside it does not jump.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("已中止…")) + 24);
    // Starts blank: empty caption, no style sheet.
    setState(State::None);
}

void ResultIndicator::setState(State state, const QString &line)
{
    current = state;
    // Every state but None gets its colours plus padding; None clears the style sheet, so the
    // label looks plain.
    for (const Look &look : looks) {
        if (look.state != state)
            continue;
        setText(QString::fromUtf8(look.caption));
        setStyleSheet(state == State::None ? QString()
                                           : QString::fromLatin1(look.style)
                                                 + QStringLiteral(" padding: 1px 10px;"));
    }
    // The tool tip is replaced on every call, so a call without a line clears it.
    setToolTip(line);
}
