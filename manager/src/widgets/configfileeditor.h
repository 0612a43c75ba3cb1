#pragma once

// The modal "Edit File" dialog: one configuration file of the suite as plain
// text. The file is read once when the dialog is made and written whole when
// the user confirms; a write that fails keeps the dialog open with the text.

#include <QDialog>
#include <QString>

#include <memory>

class Ui_ConfigFileEditor;

class ConfigFileEditor : public QDialog {
    Q_OBJECT

public:
    // A path that begins with "USERPROFILE" is taken in the home folder.
    ConfigFileEditor(const QString& path, QWidget* parent);
    ~ConfigFileEditor() override;

    Ui_ConfigFileEditor* form() const { return ui.get(); }
    const QString& editedPath() const { return filePath; }

    // Read-only: opening a missing file creates nothing.
    bool loadFile();
    // Replaces the file only once the whole text is written.
    bool saveFile();

public slots:
    void accept() override;
    void reject() override;

private:
    std::unique_ptr<Ui_ConfigFileEditor> ui;
    QString filePath;
};
