#ifndef CHECK_H
#define CHECK_H

#include "formvalues.h"

#include <QString>
#include <QStringList>

// What differs between the fields of the answer to the query of check `step`
// and the form's values ("label：设定为 x，模块为 y"), or nothing when the
// answer holds them. With maskKeys a key mismatch names lengths, not keys.
QString replyMismatch(int step, bool accessPoint, const QStringList &fields, const FormValues &values,
                      bool maskKeys = false);

#endif // CHECK_H
