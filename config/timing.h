#ifndef TIMING_H
#define TIMING_H

// The fixed rhythm of the conversation with the module.
namespace Timing {
constexpr int pollMs = 500;               // the window's receive poll period
constexpr int maxSendings = 3;            // sendings of one command before the run stops
constexpr int waitSliceMs = 100;          // longest stretch of events handled per pass of delayMsec
constexpr int retryMs = 500;              // pause before a rejected command goes out again
constexpr int restartWaitMs = 4000;       // the module reboots after AT+Z
constexpr int commandModeSettleMs = 1500; // from "+++" until the module takes commands
// A piece of an answer without its line end is judged once the line has been
// quiet this long: at 9600 baud through a USB adapter a pause of 32 ms inside
// a line is ordinary, a pause of half a second is not.
constexpr int quietMs = 500;
constexpr int answerNoticeMs = 3000; // the technician is told the module is quiet
constexpr int giveUpMs = 10000;      // no answer to the same write this long ends the run
constexpr int maxKeptBytes = 4096;   // of a line that has not ended
}

#endif // TIMING_H
