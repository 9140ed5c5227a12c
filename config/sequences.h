#ifndef SEQUENCES_H
#define SEQUENCES_H

#include "formvalues.h"

#include <QString>

// The AT command of a configuration step, built from the form's values as
// they are now; empty for a step that sends none.
QString configCommand(bool accessPoint, bool w610, int step, const FormValues &values);

// The read-back query of a check step; empty past the last one.
QString statusQuery(int step, bool accessPoint);

#endif // SEQUENCES_H
