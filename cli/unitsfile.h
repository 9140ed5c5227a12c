#ifndef UNITSFILE_H
#define UNITSFILE_H

#include "productionoptions.h"

// Reads a units file: CSV in UTF-8 with a header line naming a `port`
// column, an optional `unit` column and any keys of settings.ini (and
// Addressing); one row per port. Rows are taken as they are read: a port
// given twice, a row of another width or a line beyond the input bounds ends
// the reading with the reason (the line's number, never its values, which may
// hold a key). Empty cells leave the profile's value.
bool readUnitsFile(const QString &fileName, QList<UnitLine> *units, QString *error);

#endif // UNITSFILE_H
