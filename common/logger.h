#pragma once

#include "line_writer.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include <sys/types.h>

// The text with its control characters (and DEL) written as "\n", "\r",
// "\t" or "\xNN", and likewise each byte that is not part of well-formed
// UTF-8 or belongs to a C1 control (U+0080 to U+009F, which terminals act
// upon as they do on the others); other UTF-8 stays as it is. With
// doubleBackslashes a backslash becomes "\\" too, so
// that the escaped text reads back unambiguously.
std::string escapedControls(const std::string& text, bool doubleBackslashes);

// Levels of a log line. A line is written when its level is at most the
// logger's threshold.
enum LogLevel : uint32_t {
    LogError = 0,
    LogWarning = 1,
    LogNormal = 2,
    LogInfo = 3,
    LogDebug = 6,
    LogTrace = 9,
};

// The log sink of both programs: one line per call, with the local time, the
// call site and a level prefix, written to the log file (when there is one)
// and to standard output.
//
// Any thread may log. A call formats its line on its own stack and hands it,
// newline included, to a LineWriter: lines reach each output whole, in the
// order of the calls, past the C library's buffers, several in one write
// when threads log at once. When a call returns its line is written, or
// queued for a thread that is still inside a call and writes it before it
// returns; an error line is always written before its call returns, and the
// destructor writes whatever is queued. Code that prints to standard output
// through the C library flushes what it printed, or its text may come after
// later log lines.
class Logger {
public:
    // Standard output only.
    Logger();
    // Writes to file as well and closes it when destroyed; a null file means
    // standard output only.
    explicit Logger(std::FILE* file);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Control characters inside a call's line are written escaped
    // (escapedControls, backslashes kept), so that no text, however it got
    // into a message, starts a line of its own. For logs that take client
    // text; off by default.
    void setOneLinePerCall(bool on) { oneLinePerCall_.store(on, std::memory_order_relaxed); }

    // Levels above 9 are taken as 9.
    void setLevel(uint32_t level);
    uint32_t getLevel() const { return level_.load(std::memory_order_relaxed); }
    bool hasFile() const { return file_ != nullptr; }

    // Empties the log file of what it held when this logger got it, keeping
    // the lines written since (the file opened for appending). For the one
    // run of a program that takes over the log: runs that only pass by
    // append to it and never cut it under a running writer.
    void dropEarlierLines();

    // Once the file holds maxBytes, it is moved to "<path>.1" (replacing the
    // one moved there before) and a new one begun at path, the file's own
    // name: the log never takes much more than twice maxBytes. A file that
    // cannot be moved is emptied instead; each emptied file begins with a
    // warning saying so, which standard output shows once. Set before other
    // threads log.
    void rotateAt(const std::string& path, uint64_t maxBytes);

    // source and line name the call site (__FILE__, __LINE__); only the file
    // name is shown, cut after the last '/' or '\'.
    void log(uint32_t level, const char* source, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));

    // Writes a line built by formatLine when level passes the threshold; for
    // callers that show the same line elsewhere too.
    void logLine(uint32_t level, const std::string& text);

    // The line of one call as log() writes it, stamped with the local time
    // of when.
    static std::string formatLine(std::time_t when, uint32_t level, const char* source, int line,
                                  const char* format, std::va_list arguments)
        __attribute__((format(printf, 5, 0)));

    // Cut-offs of one line, in characters.
    static constexpr size_t kMaxSourceName = 259;
    static constexpr size_t kMaxMessage = 8190;
    static constexpr size_t kMaxLine = 8191;

private:
    // The line of a call into text (at least kMaxLine + 1 bytes), without a
    // newline; answers its length.
    static size_t formatInto(char* text, std::time_t when, uint32_t level, const char* source, int line,
                             const char* format, std::va_list arguments) __attribute__((format(printf, 6, 0)));
    // The line of a call, escaped as this logger escapes, with its newline.
    std::string lineOf(uint32_t level, const char* source, int line, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    void write(uint32_t level, std::string_view line);  // newline included
    void write(uint32_t level, const std::string& text);  // one line, its newline added
    void rotateIfFull();

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> file_;
    // Where this logger's own lines begin in the file.
    off_t ownLinesFrom_ = 0;
    std::atomic<uint32_t> level_{LogNormal};
    std::atomic<bool> oneLinePerCall_{false};
    std::string rotationPath_;
    uint64_t rotationSize_ = 0;  // none
    // Bytes in the file, as far as this logger knows; checked when it
    // reaches the rotation size.
    std::atomic<uint64_t> fileBytes_{0};
    std::atomic<bool> rotating_{false};
    std::atomic<bool> rotationFailureTold_{false};
    // After file_: it writes into the file until it is gone.
    LineWriter output_;
};
