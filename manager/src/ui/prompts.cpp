/*
 * Routes the manager's questions to the prompts in force. Prompts::current reads one static
 * pointer, which PromptsOverride sets and puts back, and falls back to the Qt dialogs when it is
 * null. No lock guards that pointer.
 */
#include "ui/prompts.h"

#include <QDialog>
#include <QFileDialog>
#include <QIcon>
#include <QPixmap>

namespace {

// Returns a reference to the pointer itself, so that PromptsOverride can assign through it.
Prompts*& overridden() {
    static Prompts* prompts = nullptr;
    return prompts;
}

}  // namespace

Prompts& Prompts::current() {
    static DialogPrompts dialogs;
    return overridden() != nullptr ? *overridden() : dialogs;
}

void setBoxPictures(QMessageBox& box, const BoxPictures& pictures) {
    if (!pictures.windowIcon.isEmpty()) {
        box.setWindowIcon(QIcon(pictures.windowIcon));
    }
    if (!pictures.picture.isEmpty()) {
        box.setIconPixmap(QPixmap(pictures.picture));
    }
}

QMessageBox::StandardButton DialogPrompts::message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                   const QString& text, QMessageBox::StandardButtons buttons,
                                                   const BoxPictures& pictures) {
    QMessageBox box(icon, title, text, buttons, parent);
    // The pictures must be set before exec, which blocks until the box is closed.
    setBoxPictures(box, pictures);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString DialogPrompts::saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

QString DialogPrompts::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                    const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString DialogPrompts::existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, caption, folder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

int DialogPrompts::exec(QDialog& dialog) { return dialog.exec(); }

// Keeps only the address, so the prompts must outlive the override. Overrides nest if they end in
// reverse order: B, made after A, restores A's prompts, then A restores null and with it the
// dialogs.
PromptsOverride::PromptsOverride(Prompts& prompts) : previous_(overridden()) { overridden() = &prompts; }

PromptsOverride::~PromptsOverride() { overridden() = previous_; }
