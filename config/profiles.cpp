#include "mainwindow.h"

void MainWindow::on_pushButton_defaultAP_Cfg_clicked() {}
void MainWindow::on_pushButton_defaultSTA_Cfg_clicked() {}
void MainWindow::on_pushButton_customAP_clicked() {}
void MainWindow::on_pushButton_customSTA_clicked() {}
