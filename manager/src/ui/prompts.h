#pragma once

// Every question the manager asks the user in a nested event loop goes
// through here: message boxes, file and folder dialogs, modal dialogs. The
// program asks the real dialogs; a test installs scripted answers, so no test
// ever waits on a modal loop.

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// Pictures in place of a message box's standard ones, as resource or file
// paths: the icon of its title bar and the picture beside its text (which
// then replaces the icon kind's). An empty path keeps the standard one.
struct BoxPictures {
    QString windowIcon;
    QString picture;
};

// Puts the pictures on a box.
void setBoxPictures(QMessageBox& box, const BoxPictures& pictures);

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                                const QString& text, QMessageBox::StandardButtons buttons,
                                                const BoxPictures& pictures) = 0;
    // With the standard pictures.
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons) {
        return message(parent, icon, title, text, buttons, BoxPictures{});
    }
    // An empty text when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The dialog's result code.
    virtual int exec(QDialog& dialog) = 0;

    // The prompts in force: the real dialogs unless an override lives.
    static Prompts& current();
};

// The real dialogs.
class DialogPrompts : public Prompts {
public:
    using Prompts::message;
    QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        const BoxPictures& pictures) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& folder,
                         const QString& filter) override;
    QString existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    int exec(QDialog& dialog) override;
};

// Puts prompts in force for its own lifetime (GUI thread only).
class PromptsOverride {
public:
    explicit PromptsOverride(Prompts& prompts);
    ~PromptsOverride();
    PromptsOverride(const PromptsOverride&) = delete;
    PromptsOverride& operator=(const PromptsOverride&) = delete;

private:
    Prompts* previous_;
};
