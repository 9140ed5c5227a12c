/*
 * Defines the dialogue category; debug messages start disabled.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcDialogue, "wificonfig.dialogue", QtInfoMsg)
