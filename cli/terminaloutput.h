#ifndef TERMINALOUTPUT_H
#define TERMINALOUTPUT_H

#include <QString>

// Standard output and error, written by a thread of their own in the order
// the lines are handed over: a reader that pauses (a pipe into a slow
// program) holds that thread, never a conversation. A closed standard stream
// fails a write and nothing more, except for a line that must arrive (a
// JSON object), whose failure is kept.
namespace TerminalOutput {
enum class Stream { Out, Err };

void print(Stream stream, const QString &line, bool mustArrive = false);
// Every line handed over has been written, or has failed.
bool drained();
// Why a line that had to arrive was not written; empty when all were.
QString mustArriveFailure();
}

#endif // TERMINALOUTPUT_H
