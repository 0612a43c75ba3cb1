// What uic makes of a table whose cells are filled while its counts come
// from the rowCount and columnCount properties.
    void setupUi(QMainWindow *MainWindow)
    {
        tableWidget_3 = new QTableWidget(countersTab);
        QTableWidgetItem *__qtablewidgetitem = new QTableWidgetItem();
        tableWidget_3->setItem(0, 0, __qtablewidgetitem);
        tableWidget_3->setObjectName(QString::fromUtf8("tableWidget_3"));
        tableWidget_3->setRowCount(4);
        tableWidget_3->setColumnCount(3);
    } // setupUi
