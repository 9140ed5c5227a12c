#ifndef CONVERSATIONPROBE_H
#define CONVERSATIONPROBE_H

#include "conversation.h"

// Reads, and where a test of a single step must, steers a conversation's
// private state. Tests of whole runs go through the public interface.
class ConversationProbe
{
public:
    explicit ConversationProbe(Conversation &conversation) : c(conversation) {}

    ConfigState &state() const { return c.state; }
    QByteArray recvBuffer() const { return c.recvBuffer; }
    // The run is over (passed, failed or stopped): answers move nothing.
    bool stopped() const
    {
        return c.currentPhase == Conversation::Phase::Failed || c.currentPhase == Conversation::Phase::Aborted;
    }
    // The line has been quiet long enough: a piece of an answer kept without
    // its line end is judged, as the quiet timer would.
    void lineFallsQuiet() { c.judgeKeptAnswer(); }

    // Puts the conversation where the window's view (ConfigState) says, with
    // the plan the form selects now, as if a run had got there: configuring
    // step n, checking query n, past the check, restarting (step 10), or idle
    // (step 0). Nothing is sent.
    void placeAtState()
    {
        const ConfigState &s = c.state;
        const FormValues values = c.form();
        c.stopTimers();
        c.answerArrived();
        c.recvBuffer.clear();
        c.goal = Conversation::Goal::Configure;
        c.runPlan = RunPlan::forForm(values);
        c.queries.clear();
        c.queryInFlight = nullptr;
        c.runWrote = s.configStep != 0;
        using Phase = Conversation::Phase;
        if (s.checkMode == 1) {
            c.queries = c.runPlan.checkQueries(values);
            for (const PlanQuery *query : c.queries) {
                if (query->number == s.configStep)
                    c.queryInFlight = query;
            }
            c.restartSent = true;
            c.currentPhase = c.queryInFlight ? Phase::Checking : s.configStep >= 8 ? Phase::Passed : Phase::Idle;
        } else if (s.configStep == 0) {
            c.currentPhase = Phase::Idle;
        } else if (s.configStep == 10) {
            c.currentPhase = Phase::Restarting;
        } else {
            c.currentPhase = Phase::Configuring;
        }
    }

private:
    Conversation &c;
};

#endif // CONVERSATIONPROBE_H
