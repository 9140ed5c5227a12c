#ifndef RUNPLAN_H
#define RUNPLAN_H

#include "fieldrules.h"
#include "formvalues.h"

#include <QList>
#include <QString>
#include <QStringList>

// The Wi-Fi role a run gives the module.
enum class WifiRole { AccessPoint, Station };

// What holds the module: the entries of the device-type box, by index.
enum class DeviceType {
    Tester = 0,  // "环境参数测试仪": talks to its module at 9600
    Hkt330 = 1,  // "HKT-330": turns the echo off, runs its module's UART at a fixed setting
    UsrW610 = 2, // "USR-W610": takes the profile's rate, packs with AT+UARTFT
};

// The device type of a box index; false for an index the box does not have.
bool deviceTypeFromIndex(int index, DeviceType *type);
WifiRole roleOfPage(int rolePage);

// The station's addressing, where a step or a query depends on it.
enum class Addressing { Any, Dhcp, Static };

// A form value that a command carries, and the rule it must meet.
struct PlanField
{
    const char *field;           // the form field's object name
    QString FormValues::*source; // where its value is read, when the command is built
    FieldRule rule;
    const char *fixed = nullptr; // a value the device always sends instead of the form's

    QString valueIn(const FormValues &values) const;
};

// One field of a read-back answer, and what it must hold.
struct Comparison
{
    int position;                          // the field's place in the answer, from 0
    const char *field;                     // the form field's object name, or the fixed part's name
    QString FormValues::*source = nullptr; // the form value it must equal; null: `fixed`
    const char *fixed = nullptr;
    bool key = false; // a key: told by lengths where keys are hidden
};

enum class StepKind {
    Setting, // a set command: the module keeps its value
    EchoOff, // "AT+E=off", before the HKT-330's settings
    Escape,  // "+++" inside the USR-W610's sequence
    Restart, // "AT+Z"
};

// One command of a configuration run.
struct PlanStep
{
    int number; // the step's number: ConfigState::configStep while its answer is awaited
    StepKind kind;
    const char *pattern; // "%1", "%2", ... stand for the carried fields' values, in order
    QList<PlanField> fields;
    Addressing addressing = Addressing::Any;

    QString command(const FormValues &values) const;
    QString name() const; // "AT+NETP", "+++"
    // The module's UART setting: the module takes it up when it restarts.
    bool carriesUart() const;
};

// One read-back query and how its answer is compared.
struct PlanQuery
{
    int number; // ConfigState::configStep while its answer is awaited
    const char *query;
    QList<Comparison> comparisons;
    Addressing addressing = Addressing::Any;

    // What differs between the answer's fields and the values, or nothing.
    // The first difference, left to right, is told.
    QString mismatch(const QStringList &answerFields, const FormValues &values, bool maskKeys) const;
    bool asksForKey() const;
};

// A value that a run's commands carry, and the form field it comes from.
struct CarriedValue
{
    QString field; // the field's object name, such as "lineEdit_NetPort"
    QString value;
    FieldRule rule;
    int step; // the configuration step whose command carries it
};

// What one run does, fixed when it starts: the role and the device type, the
// commands of the configuration in their order and the read-back's queries.
// Nothing the form does during the run changes it; the values a command
// carries are still read from the form when that command is built.
class RunPlan
{
public:
    RunPlan() = default; // no run
    RunPlan(WifiRole role, DeviceType device);
    // The plan the form's role page and device type select; an empty plan for
    // a device type the box does not have.
    static RunPlan forForm(const FormValues &values);

    bool isEmpty() const { return !valid; }
    WifiRole role() const { return wifiRole; }
    DeviceType device() const { return deviceType; }
    bool accessPoint() const { return wifiRole == WifiRole::AccessPoint; }

    // The number of the run's first step: the HKT-330 starts by turning the
    // echo off, the others with the role.
    int firstStep() const;
    // The step numbered `number`, or the plan's next one after it (the
    // HKT-330 has no step 3); null past the last. The station's addressing in
    // `values` picks its address step.
    const PlanStep *stepFrom(int number, const FormValues &values) const;
    // Every step a run sends, from the first, in order.
    QList<const PlanStep *> runSteps(const FormValues &values) const;
    // The rate the device always gives its module's UART, or nothing.
    QString fixedBaudRate() const;

    // The read-back after the restart: its queries from the first, in order.
    QList<const PlanQuery *> checkQueries(const FormValues &values) const;
    // Every setting the module keeps for the role, as "读取模块配置" asks for
    // them (the check's queries, and the ones the USR-W610's check leaves out).
    QList<const PlanQuery *> readQueries(Addressing addressing) const;

    // The form values the run's commands carry, in the order they go out;
    // with a step number, those of that step only.
    QList<CarriedValue> carried(const FormValues &values, int step = 0) const;

private:
    bool valid = false;
    WifiRole wifiRole = WifiRole::Station;
    DeviceType deviceType = DeviceType::Tester;
};

// The values of a run's commands for the role page, device type and
// addressing the form shows.
QList<CarriedValue> carriedValues(const FormValues &values);

#endif // RUNPLAN_H
