#ifndef TIMING_H
#define TIMING_H

// The fixed rhythm of the conversation with the module.
namespace Timing {
constexpr int pollMs = 500;     // receive poll period
constexpr int maxSendings = 3;  // sendings of one command before the run stops
constexpr int waitSliceMs = 100; // longest stretch of events handled per pass of a wait
#ifndef WIFITOOL_NO_PAUSES
constexpr int retryMs = 500;              // pause before a rejected command goes out again
constexpr int restartWaitMs = 4000;       // the module reboots after AT+Z
constexpr int commandModeSettleMs = 1500; // from "+++" until the module takes commands
#else
// The fuzzing build runs the conversation without its fixed pauses.
constexpr int retryMs = 0;
constexpr int restartWaitMs = 0;
constexpr int commandModeSettleMs = 0;
#endif
}

#endif // TIMING_H
