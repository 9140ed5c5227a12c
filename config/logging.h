#ifndef LOGGING_H
#define LOGGING_H

#include <QLoggingCategory>

// The exchange with the module in detail: bytes per poll, each batch, each
// field of a read-back answer, each station command. It holds Wi-Fi keys, so
// it is off unless asked for: QT_LOGGING_RULES="wificonfig.dialogue.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcDialogue)

#endif // LOGGING_H
