#pragma once

// The manager's one logging entry point and the controller of the Logs page.
// A line is shown in the page's view when the user's source and level choices
// let it through, and handed to the shared Logger, whose threshold decides
// whether it also reaches the log file and standard output. GUI thread only.
//
// The view gets the lines that passed the choices in one append per turn of
// the event loop: laying the view out once per line stalls the window while
// the suite floods its output.

#include "logger.h"

#include <QByteArray>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <memory>

class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class TabLogger : public QWidget {
    Q_OBJECT

public:
    // The widgets belong to the form; the log panel only drives them.
    TabLogger(QWidget* parent, QPlainTextEdit* view, QCheckBox* managerSource, QCheckBox* dashboardSource,
              QCheckBox* databaseSource, QCheckBox* captureMachineSource, QComboBox* levelBox,
              QPushButton* clearButton, QPushButton* exportButton);
    ~TabLogger() override;

    // The log file from now on (null: none); closed with the log panel.
    void setFile(std::FILE* file);
    // Threshold of the file and standard output; above 9 counts as 9.
    void setLevel(uint32_t level);

    void log(uint32_t level, const char* source, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // The same line to the log file and standard output only, from any
    // thread: the view is the GUI thread's.
    void logOutsideView(uint32_t level, const char* source, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // The line as the log file gets it, stamped with the manager's clock.
    static QByteArray formatLine(uint32_t level, const char* source, int line, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // Shows one line (UTF-8) when its source and the level choice let it
    // through: the filters apply now, the view shows it at the next turn of
    // the event loop, after the lines that came before it.
    void appendLine(const QByteArray& line);

    static constexpr int kMaximumBlockCount = 10000;

public slots:
    void LogClearButtonClicked();
    void ExportLogButtonClicked();

private:
    QCheckBox* sourceBoxOf(const QString& line) const;
    void showPending();

    QPlainTextEdit* view_;
    QCheckBox* managerSource_;
    QCheckBox* dashboardSource_;
    QCheckBox* databaseSource_;
    QCheckBox* captureMachineSource_;
    QComboBox* levelBox_;
    QPushButton* clearButton_;
    QPushButton* exportButton_;
    std::unique_ptr<Logger> logger_;
    // Lines that passed the filters and wait for the view, oldest first; no
    // more than the view keeps.
    QStringList pending_;
    bool showPosted_ = false;
};

// Logs with the caller's file and line.
#define MANAGER_LOG(tabLogger, level, ...) (tabLogger)->log((level), __FILE__, __LINE__, __VA_ARGS__)
