#ifndef MODULEREADING_H
#define MODULEREADING_H

#include <QList>
#include <QString>

// One setting as the module holds it, read with its query.
struct ModuleSetting
{
    QString key;   // the settings.ini key it corresponds to ("WifiName"), or "WMODE" for the role
    QString field; // the form field's object name it fills ("lineEdit_WifiName_STA"); empty when none
    QString label; // how the form names it ("STA WIFI名称")
    QString value; // as the module answered; a key as read (mask it wherever others read)
};

// What "读取模块配置" (and the command line's --read) found: the module's role
// and every setting it keeps for that role, in the order they were read.
struct ModuleReading
{
    int rolePage = -1; // 0 access point, 1 station, -1 not known
    QList<ModuleSetting> settings;
};

#endif // MODULEREADING_H
