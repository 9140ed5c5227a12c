#ifndef MAINWINDOWFORM_H
#define MAINWINDOWFORM_H

#include "ui_mainwindow.h"

// The window's widgets, one member per object name. The tree itself lives in
// mainwindow.ui; this layer only gives the generated set-up the names the rest
// of the code uses.
class MainWindowForm : public Ui_MainWindowForm
{
public:
    void setupForm(QMainWindow *window) { setupUi(window); }
    void retranslateForm(QMainWindow *window) { retranslateUi(window); }
};

#endif // MAINWINDOWFORM_H
