#ifndef VALUECHECK_H
#define VALUECHECK_H

#include "fieldrules.h"
#include "formvalues.h"
#include "runplan.h"

#include <QList>
#include <QString>

// How messages name a field of the form (by its object name): its caption,
// with the role page where both pages have one.
QString fieldLabel(const QString &objectName);

struct RefusedValue
{
    QString field; // object name
    QString label;
    QString problem;
};

// Every value the plan's commands carry that the module would not take, in
// the order they go out; with a step, only those that step's command carries.
QList<RefusedValue> refusedValues(const RunPlan &plan, const FormValues &values, int step = 0);
// The same for the plan the form's role page and device type select.
QList<RefusedValue> refusedValues(const FormValues &values, int step = 0);

// "参数错误：" and each refused field with its problem.
QString refusalMessage(const QList<RefusedValue> &refused);

#endif // VALUECHECK_H
