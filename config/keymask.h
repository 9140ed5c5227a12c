#ifndef KEYMASK_H
#define KEYMASK_H

#include "formvalues.h"

#include <QString>

// What a key is shown as where others read: a log, a record file.
extern const QString hiddenKey;

// `text` without the keys of `values` and without any key the module told
// ("WPA2PSK,AES,..." in a command, its echo or a read-back, or a key mismatch
// told with both keys).
QString withoutKeys(QString text, const FormValues &values);

// Hides what follows "WPA2PSK,AES," up to the end of its line in text that
// comes in pieces cut anywhere: a key command's echo, a key query's answer,
// the module's own key among them.
class KeyFieldMask
{
public:
    QString apply(const QString &piece);

private:
    QString lineTail; // the end of the line so far, long enough to find the field's start
    bool inKey = false;
};

#endif // KEYMASK_H
