/*
 * Loads a text file into an editor form and writes it back when the user confirms. The constructor
 * expands the path, builds the form and then loads, in that order, because loading puts the text
 * into the form. Confirming closes the dialog only after a successful save, while rejecting closes
 * it without writing.
 */
#include "widgets/configfileeditor.h"

#include "ui/prompts.h"
#include "ui_configfileeditor.h"
#include "utils/paths.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTextStream>

namespace {

const QString kBoxTitle = QStringLiteral("Edit file");

}  // namespace

ConfigFileEditor::ConfigFileEditor(const QString& path, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_ConfigFileEditor>()), filePath(expandUserProfilePath(path)) {
    ui->setupUi(this);
    loadFile();
}

ConfigFileEditor::~ConfigFileEditor() = default;

bool ConfigFileEditor::loadFile() {
    QFile file(filePath);
    // A file not there yet in an existing folder is a new, empty file: Ok
    // makes it.
    if (!file.exists() && QFileInfo(filePath).dir().exists()) {
        return true;
    }
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        ui->TextEditor->setPlainText(stream.readAll());
        if (stream.status() == QTextStream::Ok) {
            return true;
        }
    }
    // Both values go into one arg call, so a "%2" inside the path is not mistaken for the second
    // placeholder.
    Prompts::current().message(this, QMessageBox::Critical, kBoxTitle,
                               QStringLiteral("Failed to open configuration file '%1' : %2")
                                   .arg(filePath, file.errorString()),
                               QMessageBox::Ok);
    return false;
}

bool ConfigFileEditor::saveFile() {
    // QSaveFile writes to a temporary file and puts it in place on commit. Leaving this function
    // without a commit drops the new text and keeps the old file.
    QSaveFile file(filePath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        stream << ui->TextEditor->toPlainText();
        // The stream buffers its output, so it is flushed before its status is tested and the file
        // is committed.
        stream.flush();
        if (stream.status() == QTextStream::Ok && file.commit()) {
            return true;
        }
    }
    Prompts::current().message(this, QMessageBox::Critical, kBoxTitle,
                               QStringLiteral("Failed to save configuration to '%1' : %2")
                                   .arg(filePath, file.errorString()),
                               QMessageBox::Ok);
    return false;
}

void ConfigFileEditor::accept() {
    if (saveFile()) {
        done(QDialog::Accepted);
    }
}

void ConfigFileEditor::reject() { done(QDialog::Rejected); }
