/*
 * Formats log lines, filters them for the view and passes them to the Logger. log() sends one
 * formatted text down both paths: appendLine() applies the source and level choices and queues the
 * line in pending_, while the Logger applies its own threshold. The first queued line posts
 * showPending(), which later moves the whole queue into the view. Filtering happens on arrival, so
 * changing a choice affects later lines and not those already shown.
 */
#include "log/tablogger.h"

#include "core/manager_clock.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

#include <algorithm>
#include <cstdarg>
#include <utility>

namespace {

const QString kCaptureMachineMarker = QStringLiteral("[Capture Machine]");
const QString kDatabaseMarker = QStringLiteral("[Database]");
const QString kDashboardMarker = QStringLiteral("[Dashboard]");
const QString kManagerMarker = QStringLiteral(" [Manager]");

// Lines without a source marker are the manager's own: the marker goes right
// after the file-and-line field.
QString markedAsManager(const QString& line) {
    // With a bracket, "x] text" becomes "x] [Manager] text", which is why the marker starts with a
    // space; without one, the marker goes to the front.
    int bracket = line.indexOf(']');
    QString marked = line;
    marked.insert(bracket < 0 ? 0 : bracket + 1, kManagerMarker);
    return marked;
}

// Drops the oldest blocks of the document in one edit. The document's own
// block limit steps a cursor over them one by one, which lays out every
// dropped line.
void dropOldestBlocks(QTextDocument* document, int count) {
    if (count <= 0) {
        return;
    }
    // Dropping them all leaves one empty block, which the next append fills.
    const int end = count < document->blockCount() ? document->findBlockByNumber(count).position()
                                                   : document->characterCount() - 1;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // The cursor starts at position 0, so keeping the anchor selects everything before end: a
    // count of 3 ends at the start of block 3 and removes blocks 0 to 2.
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

// Searches the whole line, so a message that merely mentions ERROR passes too. "WARNING" also
// admits errors, and level texts other than these two admit everything.
bool passesLevel(const QString& line, const QString& level) {
    if (level == QLatin1String("WARNING")) {
        return line.contains(QLatin1String("WARNING")) || line.contains(QLatin1String("ERROR"));
    }
    if (level == QLatin1String("ERROR")) {
        return line.contains(QLatin1String("ERROR"));
    }
    return true;
}

}  // namespace

TabLogger::TabLogger(QWidget* parent, QPlainTextEdit* view, QCheckBox* managerSource, QCheckBox* dashboardSource,
                     QCheckBox* databaseSource, QCheckBox* captureMachineSource, QComboBox* levelBox,
                     QPushButton* clearButton, QPushButton* exportButton)
    : QWidget(parent),
      view_(view),
      managerSource_(managerSource),
      dashboardSource_(dashboardSource),
      databaseSource_(databaseSource),
      captureMachineSource_(captureMachineSource),
      levelBox_(levelBox),
      clearButton_(clearButton),
      exportButton_(exportButton),
      logger_(std::make_unique<Logger>()) {
    view_->document()->setMaximumBlockCount(kMaximumBlockCount);
    connect(clearButton_, SIGNAL(released()), this, SLOT(LogClearButtonClicked()));
    connect(exportButton_, SIGNAL(released()), this, SLOT(ExportLogButtonClicked()));
}

TabLogger::~TabLogger() = default;

void TabLogger::setFile(std::FILE* file) {
    // The threshold lives in the Logger being replaced, so it is carried over by hand.
    uint32_t level = logger_->getLevel();
    logger_ = std::make_unique<Logger>(file);
    logger_->setLevel(level);
}

void TabLogger::setLevel(uint32_t level) { logger_->setLevel(level); }

void TabLogger::log(uint32_t level, const char* source, int line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = Logger::formatLine(ManagerClock::now(), level, source, line, format, arguments);
    va_end(arguments);
    // The view's choices do not affect the Logger: a line hidden here can still reach the file,
    // with the same timestamp.
    appendLine(QByteArray::fromStdString(text));
    logger_->logLine(level, text);
}

void TabLogger::logOutsideView(uint32_t level, const char* source, int line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = Logger::formatLine(ManagerClock::now(), level, source, line, format, arguments);
    va_end(arguments);
    logger_->logLine(level, text);
}

QByteArray TabLogger::formatLine(uint32_t level, const char* source, int line, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string text = Logger::formatLine(ManagerClock::now(), level, source, line, format, arguments);
    va_end(arguments);
    return QByteArray::fromStdString(text);
}

QCheckBox* TabLogger::sourceBoxOf(const QString& line) const {
    // The first match wins, so a line holding both the capture machine and the database marker
    // follows the capture machine's box.
    if (line.contains(kCaptureMachineMarker)) return captureMachineSource_;
    if (line.contains(kDatabaseMarker)) return databaseSource_;
    if (line.contains(kDashboardMarker)) return dashboardSource_;
    return managerSource_;
}

void TabLogger::appendLine(const QByteArray& line) {
    QString text = QString::fromUtf8(line);
    QCheckBox* source = sourceBoxOf(text);
    if (source == managerSource_) {
        text = markedAsManager(text);
    }
    if (!source->isChecked() || !passesLevel(text, levelBox_->currentText())) {
        return;
    }
    // Drops the oldest waiting line, since the view could not keep more than this anyway.
    if (pending_.size() == kMaximumBlockCount) {
        pending_.removeFirst();
    }
    pending_.append(std::move(text));
    // One posted call serves all lines that arrive before it runs: 500 lines in one turn cost one
    // append.
    if (!showPosted_) {
        showPosted_ = true;
        QMetaObject::invokeMethod(this, &TabLogger::showPending, Qt::QueuedConnection);
    }
}

void TabLogger::showPending() {
    // Cleared before the early return, or later lines would never post again. The queue can be
    // empty here because a clear or an export emptied it after the call was posted.
    showPosted_ = false;
    if (pending_.isEmpty()) {
        return;
    }
    // Room first, so that the view's block limit finds nothing to drop; then
    // one block per line, as line by line. A reader scrolled up stays on the
    // lines they read while older ones drop off.
    QTextDocument* document = view_->document();
    QScrollBar* scroll = view_->verticalScrollBar();
    // A view scrolled to the bottom does not count as being read, so it may follow the new lines.
    const bool reading = view_->isVisible() && scroll->value() < scroll->maximum();
    const int readingAt = scroll->value();
    const int linesBefore = reading ? document->lineCount() : 0;
    // An empty document still reports one block, which must not count as a kept line.
    const int kept = document->isEmpty() ? 0 : document->blockCount();
    // With 9990 blocks kept and 30 lines waiting, 20 are dropped; a negative result drops nothing.
    dropOldestBlocks(document, kept + pending_.size() - kMaximumBlockCount);
    const int droppedLines = reading ? linesBefore - document->lineCount() : 0;
    view_->appendPlainText(pending_.join(QLatin1Char('\n')));
    pending_.clear();
    if (reading) {
        // The scroll position counts laid-out lines, so it moves up by those dropped: 500 becomes
        // 480 after 20. If the line being read was itself dropped, the view stays at the top.
        scroll->setValue(std::max(0, readingAt - droppedLines));
    }
}

void TabLogger::LogClearButtonClicked() {
    // Waiting lines go too, or they would appear in the view just after it was cleared.
    pending_.clear();
    view_->clear();
}

void TabLogger::ExportLogButtonClicked() {
    QString name = Prompts::current().saveFileName(this, tr("Save Log"), QString(), tr("Log Files (*.log)"));
    if (name.isEmpty()) {
        return;
    }
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Prompts::current().message(this, QMessageBox::Information, tr("Unable to save file"), file.errorString(),
                                   QMessageBox::Ok);
        return;
    }
    // Brings waiting lines into the view first, so the export includes them. The file gets what
    // the view holds, not lines that were filtered out or dropped.
    showPending();
    QTextStream out(&file);
    out << view_->toPlainText();
}
