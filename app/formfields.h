#ifndef FORMFIELDS_H
#define FORMFIELDS_H

#include "formvalues.h"

#include <QList>
#include <QString>

// A field of the parameter form: its object name and the FormValues member
// that holds its text. One table serves reading the widgets, showing values
// in them and naming a value by its field.
struct FormField
{
    const char *objectName;
    QString FormValues::*member;
};

// Every field of the form, in the order they are shown after a page change.
const QList<FormField> &formFields();

// The value `values` holds for the field with this object name; empty for a
// name that is no field of the form.
QString formFieldValue(const FormValues &values, const QString &objectName);

#endif // FORMFIELDS_H
