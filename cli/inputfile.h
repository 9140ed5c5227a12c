#ifndef INPUTFILE_H
#define INPUTFILE_H

#include <QString>

#include <functional>

// The bounds of every file the command line reads a list from (ports,
// units): a line of the shell's `yes` or /dev/zero must end in a message,
// not in all of memory.
namespace InputBounds {
constexpr int maxLines = 4096;
constexpr int maxLineBytes = 4096;
}

// Takes one line (without its line end) and its number from 1; false, with
// the reason in `error`, stops the reading there.
using LineTaker = std::function<bool(const QString &line, int number, QString *error)>;

// Reads `fileName` line by line ("-" is standard input; a pipe or any
// readable file will do) and hands each line to `take` as it is read, so that
// a fault stops the reading at once. At most InputBounds::maxLines lines of
// at most InputBounds::maxLineBytes bytes: beyond either, false with the
// reason, nothing further read. `what` names the file in messages ("ports
// file", "units file").
bool readBoundedLines(const QString &fileName, const QString &what, const LineTaker &take, QString *error);

#endif // INPUTFILE_H
