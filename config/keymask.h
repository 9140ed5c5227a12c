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

#endif // KEYMASK_H
