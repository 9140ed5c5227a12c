#ifndef RESULTINDICATOR_H
#define RESULTINDICATOR_H

#include <QLabel>

// The outcome of the last run at a glance, at the right of the status bar:
// a pass in green, a failure in red, a run under way, a stopped run; empty
// when there is nothing to tell (no run yet, a profile loaded, the transcript
// cleared).
class ResultIndicator : public QLabel
{
    Q_OBJECT

public:
    enum class State { None, Running, Passed, Failed, Stopped };
    Q_ENUM(State)

    explicit ResultIndicator(QWidget *parent = nullptr);

    State state() const { return current; }
    // `line` is what the run said last: the indicator's tool tip.
    void setState(State state, const QString &line = QString());

private:
    State current = State::None;
};

#endif // RESULTINDICATOR_H
