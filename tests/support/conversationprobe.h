#ifndef CONVERSATIONPROBE_H
#define CONVERSATIONPROBE_H

#include "conversation.h"

// Reads, and where a test must, steers a conversation's private state.
class ConversationProbe
{
public:
    explicit ConversationProbe(Conversation &conversation) : c(conversation) {}

    ConfigState &state() const { return c.state; }
    QByteArray recvBuffer() const { return c.recvBuffer; }
    bool stopped() const { return c.stopped; }
    // Forgets a failure and any part of an answer kept from the last poll.
    void clearStopAndBuffer()
    {
        c.stopped = false;
        c.recvBuffer.clear();
    }
    // The line has been quiet long enough: a piece of an answer kept without
    // its line end is judged as it is.
    void lineFallsQuiet() { c.judgeKeptAnswer(); }
    // Puts the conversation in a run, as a press would, without sending.
    void setRunning(bool running) { c.running = running; }

private:
    Conversation &c;
};

#endif // CONVERSATIONPROBE_H
