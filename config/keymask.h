#ifndef KEYMASK_H
#define KEYMASK_H

#include "formvalues.h"

#include <QString>

// What a key is shown as where others read: a log, a record file.
extern const QString hiddenKey;

// `text` without the keys of `values` and without any key a key command
// carries (the field after the cipher in "AT+WSKEY=auth,cipher,key" and
// "AT+WAKEY=...", whatever the cipher), nor a key mismatch told with both keys.
QString withoutKeys(QString text, const FormValues &values);

// Hides the key field, by its place, in text that comes in pieces cut
// anywhere: the field after the cipher (the third after the "=") of a key
// command or its echo, and of the module's answer to a key query while one is
// awaited ("+ok=WPAPSK,TKIP,key"), whatever the cipher, up to the line's end.
// An answer that ends before the key's place ("+ok=key", "+ok=WPA2PSK,key")
// may hold the key in its last field: that field is hidden too.
class KeyFieldMask
{
public:
    QString apply(const QString &piece);
    // The answer to come holds the module's key ("AT+WSKEY" or "AT+WAKEY" went out).
    void setKeyAnswerExpected(bool expected) { keyAnswerExpected = expected; }

private:
    QString lineTail;  // the end of the line so far, long enough to find a key line's start
    bool keyLine = false; // the line holds a key field after its "="
    bool answerLine = false; // ... and is the module's answer, whose fields may be fewer
    QString heldField;       // a field before the key's place in an answer, until its comma shows it is no key
    int commas = 0;       // commas after the "=" of a key line
    bool inKey = false;
    bool keyAnswerExpected = false;
};

#endif // KEYMASK_H
