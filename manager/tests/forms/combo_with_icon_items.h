// A combo box with plain items and an item with an icon: its texts cannot be
// refilled by a clear and an insert without losing the icon.
    void setupUi(QMainWindow *MainWindow)
    {
        AmbrelModeComboBox->addItem(QString());
        AmbrelModeComboBox->addItem(icon3, QString());
    } // setupUi
