#include "mainwindow.h"

void MainWindow::on_pushButton_checkStatus_clicked() {}
