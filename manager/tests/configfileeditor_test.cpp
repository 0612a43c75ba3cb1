// The configuration file editor: its form, what Ok and Cancel leave in the
// file, a save that fails, profile-relative paths, and the suite page's edit
// buttons that open it.

#include "manager_rig.h"
#include "suite_page_fixture.h"
#include "temp_folder.h"
#include "ui_configfileeditor.h"
#include "widgets/configfileeditor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <filesystem>

using manager_testing::ScriptedPrompts;

namespace {

// Runs the editor dialog against real files in a temporary folder. A test writes a file,
// constructs ConfigFileEditor on its path, changes the text through the form and ends the dialog
// with a button or a direct accept() or reject(), then reads the file back from disk. The file has
// to exist before the editor is constructed, because the text is loaded in the constructor.
// Message boxes go to ScriptedPrompts, which records them, and messages() picks them out for the
// checks. The last test uses the suite page's fixture instead, where a button click opens the
// editor and a script plays the user.
class ConfigFileEditorTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return folder / name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

    // Keeps the order in which the boxes came up and leaves out entries of another kind, such as
    // the "exec" entry of a dialog. Each call builds a new list, so call it again after a step
    // that may raise a box.
    std::vector<ScriptedPrompts::Asked> messages() const {
        std::vector<ScriptedPrompts::Asked> shown;
        for (const auto& asked : prompts.asked) {
            if (asked.kind == "message") shown.push_back(asked);
        }
        return shown;
    }

    // GoogleTest builds a new fixture object for each test, so files and recorded prompts do not
    // carry over from one test to the next.
    TempFolder folder;
    ScriptedPrompts prompts;
};

TEST_F(ConfigFileEditorTest, FormAsDesigned) {
    writeWholeFile(path("a.yml"), "a: 1\n");
    ConfigFileEditor editor(qpath("a.yml"), nullptr);
    Ui_ConfigFileEditor* ui = editor.form();
    EXPECT_EQ(editor.objectName(), "ConfigFileEditor");
    EXPECT_EQ(editor.windowTitle(), "Edit File");
    EXPECT_EQ(editor.size(), QSize(919, 501));
    EXPECT_TRUE(editor.isModal());
    EXPECT_EQ(ui->verticalLayout->objectName(), "verticalLayout");
    EXPECT_EQ(editor.layout(), ui->verticalLayout);
    // Fatal, because itemAt() returns null past the end of the layout and the next two checks call
    // through its result.
    ASSERT_EQ(ui->verticalLayout->count(), 2);
    EXPECT_EQ(ui->verticalLayout->itemAt(0)->widget(), ui->TextEditor);
    EXPECT_EQ(ui->verticalLayout->itemAt(1)->widget(), ui->ButtonBox);
    EXPECT_EQ(ui->TextEditor->objectName(), "TextEditor");
    EXPECT_EQ(ui->TextEditor->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(ui->TextEditor->frameShadow(), QFrame::Sunken);
    EXPECT_EQ(ui->ButtonBox->objectName(), "ButtonBox");
    EXPECT_EQ(ui->ButtonBox->orientation(), Qt::Horizontal);
    EXPECT_EQ(ui->ButtonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The text is there without the dialog having been shown, and the final newline is kept.
    EXPECT_EQ(ui->TextEditor->toPlainText(), "a: 1\n");
}

TEST_F(ConfigFileEditorTest, OkWritesTheTextAndCancelWritesNothing) {
    // Chosen to expose a save that is not byte for byte: a two-byte UTF-8 character, an empty line
    // and no newline at the end. Pressing Ok on unchanged text must give back exactly these bytes.
    const std::string original = "server:\n  port: 8081\n# caf\xc3\xa9\n\nlast line without end";
    struct EditCase {
        const char* name;
        bool edit;
        // Used only when edit is true. The first row also holds an empty text, but there the
        // editor is left alone and the original is expected back, whereas the "emptied" row really
        // clears the file.
        std::string text;  // what the user leaves in the editor
        bool ok;
        std::string file;  // what the file holds afterwards
    };
    const EditCase cases[] = {
        {"unchanged text, Ok", false, "", true, original},
        {"edited text, Ok", true, "server:\n  port: 9090\n", true, "server:\n  port: 9090\n"},
        {"emptied, Ok", true, "", true, ""},
        {"edited text, Cancel", true, "server:\n  port: 9090\n", false, original},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier row may have changed the file, so each round puts the original back before
        // the editor loads it.
        writeWholeFile(path("config.yml"), original);
        ConfigFileEditor editor(qpath("config.yml"), nullptr);
        EXPECT_EQ(editor.form()->TextEditor->toPlainText().toStdString(), original);
        if (c.edit) {
            editor.form()->TextEditor->setPlainText(QString::fromStdString(c.text));
        }
        QPushButton* button =
            editor.form()->ButtonBox->button(c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        // click() runs the connected slots before it returns, so the result and the file can be
        // checked at once without an event loop.
        button->click();
        EXPECT_EQ(editor.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(readWholeFile(path("config.yml")), c.file);
    }
    // Checked once after the loop, since the recorded prompts add up over all rows.
    EXPECT_TRUE(messages().empty());
}

TEST_F(ConfigFileEditorTest, AMissingFileOpensEmptyAndOnlyOkCreatesIt) {
    {
        // The inner block destroys this first editor before the folder is checked, so the check
        // covers opening, rejecting and destroying it.
        ConfigFileEditor editor(qpath("new.yml"), nullptr);
        EXPECT_TRUE(editor.form()->TextEditor->toPlainText().isEmpty());
        editor.reject();
        EXPECT_EQ(editor.result(), QDialog::Rejected);
    }
    // Neither opening nor rejecting may leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path("new.yml")));
    ConfigFileEditor editor(qpath("new.yml"), nullptr);
    editor.form()->TextEditor->setPlainText("a: 1\n");
    editor.accept();
    EXPECT_EQ(readWholeFile(path("new.yml")), "a: 1\n");
    EXPECT_TRUE(messages().empty());
}

// Differs from a file that is merely absent: here the parent folder does not exist either, and
// that is reported while the editor is still being constructed.
TEST_F(ConfigFileEditorTest, AFileInAMissingFolderShowsTheOpenBoxAndAnEmptyEditor) {
    const QString missing = qpath("gone/config.yml");
    ConfigFileEditor editor(missing, nullptr);
    EXPECT_TRUE(editor.form()->TextEditor->toPlainText().isEmpty());
    // Fatal, because the checks below index the first message.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Edit file");
    EXPECT_EQ(messages()[0].icon, QMessageBox::Critical);
    // Only the start is compared. What follows the colon is left open, and the whole text is
    // printed if the check fails.
    EXPECT_TRUE(messages()[0].text.startsWith("Failed to open configuration file '" + missing + "' : "))
        << messages()[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(path("gone")));
}

TEST_F(ConfigFileEditorTest, AFailedSaveKeepsTheDialogTheTextAndTheFile) {
    std::filesystem::create_directory(path("conf"));
    writeWholeFile(path("conf/grafana.ini"), "[server]\nprotocol = http\n");
    ConfigFileEditor editor(qpath("conf/grafana.ini"), nullptr);
    // Has to be attached before the first click. QDialog emits finished when it closes, so a count
    // of 0 after Ok means that the dialog stayed open.
    QSignalSpy finished(&editor, &QDialog::finished);
    editor.form()->TextEditor->setPlainText("[server]\nprotocol = https\n");
    // The folder goes away under the open dialog: nothing can be written.
    std::filesystem::remove_all(path("conf"));

    editor.form()->ButtonBox->button(QDialogButtonBox::Ok)->click();

    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(editor.form()->TextEditor->toPlainText(), "[server]\nprotocol = https\n");
    // The file could be read when the editor opened, so the one box recorded here comes from the
    // save.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].title, "Edit file");
    EXPECT_EQ(messages()[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(messages()[0].text.startsWith("Failed to save configuration to '" + qpath("conf/grafana.ini") +
                                              "' : "))
        << messages()[0].text.toStdString();

    // Once the folder is back, Ok writes the kept text and closes.
    std::filesystem::create_directory(path("conf"));
    // The same dialog is used again. Only the folder was put back, not the file, so this save has
    // to create grafana.ini anew.
    editor.form()->ButtonBox->button(QDialogButtonBox::Ok)->click();
    // The spy counts from the start of the test: the failed attempt added nothing and this one
    // adds 1.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
    EXPECT_EQ(readWholeFile(path("conf/grafana.ini")), "[server]\nprotocol = https\n");
}

// The leading USERPROFILE is replaced by the home folder and the backslashes become slashes, so
// "USERPROFILE\AppData\Roaming\app.yml" is edited as home + "/AppData/Roaming/app.yml".
TEST_F(ConfigFileEditorTest, AProfileRelativePathIsEditedInTheHomeFolder) {
    const std::string home = QDir::homePath().toStdString();
    // Succeeds quietly when the folders already exist, so the test can run repeatedly on the same
    // home folder.
    std::filesystem::create_directories(home + "/AppData/Roaming");
    writeWholeFile(home + "/AppData/Roaming/app.yml", "home: true\n");
    ConfigFileEditor relative("USERPROFILE\\AppData\\Roaming\\app.yml", nullptr);
    EXPECT_EQ(relative.editedPath().toStdString(), home + "/AppData/Roaming/app.yml");
    EXPECT_EQ(relative.form()->TextEditor->toPlainText(), "home: true\n");
    relative.form()->TextEditor->setPlainText("home: edited\n");
    relative.accept();
    EXPECT_EQ(readWholeFile(home + "/AppData/Roaming/app.yml"), "home: edited\n");

    writeWholeFile(path("plain.yml"), "plain: true\n");
    ConfigFileEditor expanded(qpath("plain.yml"), nullptr);
    EXPECT_EQ(expanded.editedPath(), qpath("plain.yml"));
    // Only the exact prefix names the profile.
    ConfigFileEditor lowerCase("userprofile\\x.yml", nullptr);
    // The path comes back untouched, backslash included: without the prefix the separators are not
    // converted either.
    EXPECT_EQ(lowerCase.editedPath(), "userprofile\\x.yml");
}

using SuiteEditButtons = manager_testing::SuitePageTest;

TEST_F(SuiteEditButtons, EachButtonEditsItsFileInAModalEditor) {
    struct ButtonCase {
        const char* name;
        QPushButton* button;
        std::string file;
    };
    const ButtonCase cases[] = {
        {"server", ui->AmbrelEditServer, manager_testing::SuiteStandins::serverConfigPath()},
        {"dashboard", ui->AmbrelEditQL, dashboardConfig()},
        {"database", ui->AmbrelEditES, databaseConfig()},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = readWholeFile(c.file);
        QString edited;
        // Set before the click, because the script runs while the click is still being handled. It
        // refers to this round's locals, so each round installs its own.
        prompts->dialogScript = [&](QDialog& dialog) {
            // A cast to a reference throws std::bad_cast if the button opened some other dialog.
            auto& editor = dynamic_cast<ConfigFileEditor&>(dialog);
            edited = editor.editedPath();
            EXPECT_EQ(editor.parentWidget(), window.get());
            EXPECT_EQ(editor.form()->TextEditor->toPlainText().toStdString(), before);
            editor.form()->TextEditor->setPlainText(editor.form()->TextEditor->toPlainText() + "# edited");
            editor.form()->ButtonBox->button(QDialogButtonBox::Ok)->click();
            return editor.result();
        };
        c.button->click();
        // Filled in by the script alone, so an empty string here means that no dialog was opened.
        EXPECT_EQ(edited.toStdString(), c.file);
        EXPECT_EQ(readWholeFile(c.file), before + "# edited");
        // The last recorded prompt is the dialog itself, so no message box followed it.
        EXPECT_EQ(prompts->asked.back().kind, "exec");
        EXPECT_EQ(prompts->asked.back().title, "Edit File");
    }
}

}  // namespace
