#ifndef VALUECHECK_H
#define VALUECHECK_H

#include "fieldrules.h"
#include "formvalues.h"

#include <QList>
#include <QString>

// How messages name a field of the form (by its object name): its caption,
// with the role page where both pages have one.
QString fieldLabel(const QString &objectName);

// A value that a run's commands carry, and the form field it comes from.
struct CarriedValue
{
    QString field; // the field's object name, such as "lineEdit_NetPort"
    QString value;
    FieldRule rule;
    int step; // the configuration step whose command carries it
};

// The values the run would send for the role page, the device type and the
// station addressing in `values`, in the order they go out.
QList<CarriedValue> carriedValues(const FormValues &values);

struct RefusedValue
{
    QString field; // object name
    QString label;
    QString problem;
};

// Every carried value the module would not take, in the order they go out;
// with a step, only those that step's command carries.
QList<RefusedValue> refusedValues(const FormValues &values, int step = 0);

// "参数错误：" and each refused field with its problem.
QString refusalMessage(const QList<RefusedValue> &refused);

#endif // VALUECHECK_H
