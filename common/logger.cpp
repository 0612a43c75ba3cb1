#include "logger.h"

#include "log_rotation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>

namespace {

// Month names are fixed English abbreviations: the manager switches the C
// locale to the user's, and log lines must read the same on every machine.
constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void formatLocalTime(std::time_t when, char (&text)[32]) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) {
        std::snprintf(text, sizeof text, "--/---/---- --:--:--");
        return;
    }
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? kMonthNames[local.tm_mon] : "???";
    std::snprintf(text, sizeof text, "%02d/%s/%d %02d:%02d:%02d", local.tm_mday, month, local.tm_year + 1900,
                  local.tm_hour, local.tm_min, local.tm_sec);
}

// localtime_r takes the C library's time-zone lock on every call, which the
// threads of a busy server then queue for; a thread's lines mostly fall in
// the second of its previous line.
std::string_view localTimeText(std::time_t when) {
    struct Cached {
        std::time_t second = -1;
        char text[32] = {};
        size_t length = 0;
    };
    thread_local Cached cached;
    if (cached.second != when) {
        formatLocalTime(when, cached.text);
        cached.length = std::strlen(cached.text);
        cached.second = when;
    }
    return {cached.text, cached.length};
}

// Both separators count, so a line names the file alone on every platform.
std::string_view sourceNameOf(const char* source) {
    if (source == nullptr) {
        return {};
    }
    const char* start = source;
    const char* p = source;
    for (; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') {
            start = p + 1;
        }
    }
    return std::string_view(start, static_cast<size_t>(p - start)).substr(0, Logger::kMaxSourceName);
}

// The message as the line's "%s" takes it: cut at kMaxMessage, without its
// trailing newlines, and up to a null character.
size_t messageLength(const char* message, size_t formatted) {
    size_t length = std::min(formatted, Logger::kMaxMessage);
    while (length > 0 && message[length - 1] == '\n') {
        --length;
    }
    return ::strnlen(message, length);
}

const char* levelPrefix(uint32_t level) {
    switch (level) {
    case LogError:
        return "ERROR: ";
    case LogWarning:
        return "WARNING: ";
    default:
        return "";
    }
}

// Most lines are plain ASCII without a control character: they go out
// without a copy. Any other byte sends the line through escapedControls,
// which keeps valid UTF-8 as it is.
bool needsEscaping(const char* text, size_t size) {
    return std::any_of(text, text + size, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte >= 0x7F;
    });
}

// The length of the well-formed UTF-8 sequence at text (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF) that is no C1
// control; 0 when the bytes there are none.
size_t printableSequenceLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        // U+0080 to U+009F, the C1 controls, some terminals act upon.
        if (lead == 0xC2) {
            low = 0xA0;
        }
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string errorText(int number) { return std::error_code(number, std::generic_category()).message(); }

}  // namespace

std::string escapedControls(const std::string& text, bool doubleBackslashes) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const size_t length = printableSequenceLength(std::string_view(text).substr(at));
            if (length > 0) {
                out.append(text, at, length);
                at += length;
                continue;
            }
        }
        ++at;
        switch (c) {
        case '\\':
            out += doubleBackslashes ? "\\\\" : "\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Controls, DEL and each byte of what is not well-formed UTF-8
            // or is a C1 control.
            if (byte < 0x20 || byte >= 0x7F) {
                char code[5];
                std::snprintf(code, sizeof code, "\\x%02X", byte);
                out += code;
            } else {
                out += c;
            }
        }
    }
    return out;
}

Logger::Logger() : output_(-1) {}

Logger::Logger(std::FILE* file) : file_(file), output_(file != nullptr ? ::fileno(file) : -1) {
    struct stat status {};
    if (file != nullptr && ::fstat(::fileno(file), &status) == 0) {
        ownLinesFrom_ = status.st_size;
        fileBytes_ = static_cast<uint64_t>(status.st_size);
    }
}

void Logger::dropEarlierLines() {
    if (!file_ || ownLinesFrom_ == 0) {
        return;
    }
    // No line of this process is written until the file is whole again.
    output_.exclusively([this] {
        const int fd = ::fileno(file_.get());
        struct stat status {};
        std::string own;
        if (::fstat(fd, &status) == 0 && status.st_size > ownLinesFrom_) {
            own.resize(static_cast<size_t>(status.st_size - ownLinesFrom_));
            size_t got = 0;
            while (got < own.size()) {
                const ssize_t count =
                    ::pread(fd, own.data() + got, own.size() - got, ownLinesFrom_ + static_cast<off_t>(got));
                if (count < 0 && errno == EINTR) {
                    continue;
                }
                if (count <= 0) {
                    break;
                }
                got += static_cast<size_t>(count);
            }
            own.resize(got);
        }
        // Appending, so the lines go to the new end, the start.
        if (::ftruncate(fd, 0) == 0) {
            writeWhole(fd, own.data(), own.size());
            ownLinesFrom_ = 0;
        }
    });
}

Logger::~Logger() = default;

void Logger::setLevel(uint32_t level) {
    level_.store(level > LogTrace ? static_cast<uint32_t>(LogTrace) : level, std::memory_order_relaxed);
}

void Logger::log(uint32_t level, const char* source, int line, const char* format, ...) {
    // Threshold 0 keeps error lines: it is the threshold named "error".
    if (level > level_.load(std::memory_order_relaxed)) {
        return;
    }
    char text[kMaxLine + 2];
    va_list arguments;
    va_start(arguments, format);
    const size_t length = formatInto(text, std::time(nullptr), level, source, line, format, arguments);
    va_end(arguments);
    if (oneLinePerCall_.load(std::memory_order_relaxed) && needsEscaping(text, length)) {
        write(level, escapedControls(std::string(text, length), false));
        return;
    }
    text[length] = '\n';
    write(level, std::string_view(text, length + 1));
}

void Logger::logLine(uint32_t level, const std::string& text) {
    if (level > level_.load(std::memory_order_relaxed)) {
        return;
    }
    if (oneLinePerCall_.load(std::memory_order_relaxed) && needsEscaping(text.data(), text.size())) {
        write(level, escapedControls(text, false));
    } else {
        write(level, text);
    }
}

void Logger::write(uint32_t level, const std::string& text) {
    char line[kMaxLine + 2];
    const size_t length = std::min(text.size(), kMaxLine);
    std::memcpy(line, text.data(), length);
    line[length] = '\n';
    write(level, std::string_view(line, length + 1));
}

// An error line often comes right before the end of the process, or of the
// thread that would have written it: it does not wait in the queue.
void Logger::write(uint32_t level, std::string_view line) {
    output_.write(line, level == LogError);
    if (rotationSize_ != 0 &&
        fileBytes_.fetch_add(line.size(), std::memory_order_relaxed) + line.size() >= rotationSize_) {
        rotateIfFull();
    }
}

void Logger::rotateAt(const std::string& path, uint64_t maxBytes) {
    rotationPath_ = path;
    rotationSize_ = file_ ? maxBytes : 0;
}

// One thread rotates; the lines logged meanwhile wait and go to the new file.
void Logger::rotateIfFull() {
    if (rotating_.exchange(true)) {
        return;
    }
    LogRotation rotation{LogRotation::NotAtPath};
    output_.exclusively([this, &rotation] {
        const int fd = ::fileno(file_.get());
        struct stat status {};
        const uint64_t size = ::fstat(fd, &status) == 0 ? static_cast<uint64_t>(status.st_size) : 0;
        if (size < rotationSize_) {
            fileBytes_ = size;  // lines still queued, or the file was emptied
            return;
        }
        // A file that cannot be moved is tried again a rotation's size later.
        fileBytes_ = 0;
        rotation = rotateLogFile(fd, rotationPath_);
        if (rotation.outcome == LogRotation::Rotated || rotation.outcome == LogRotation::Emptied) {
            ownLinesFrom_ = 0;
        }
        // Written here, before the lines that waited meanwhile: whoever reads
        // an emptied file learns first that older lines were lost. Standard
        // output, which lost nothing, is told once.
        if (rotation.outcome == LogRotation::Emptied && level_.load(std::memory_order_relaxed) >= LogWarning) {
            const std::string notice = lineOf(LogWarning, __FILE__, __LINE__,
                                              "The log file %s could not be moved to %s (%s): it is emptied instead "
                                              "each time it reaches %llu bytes",
                                              rotationPath_.c_str(), previousLogFilePath(rotationPath_).c_str(),
                                              errorText(rotation.error).c_str(),
                                              static_cast<unsigned long long>(rotationSize_));
            writeWhole(fd, notice.data(), notice.size());
            fileBytes_ = notice.size();
            if (!rotationFailureTold_.exchange(true)) {
                writeWhole(STDOUT_FILENO, notice.data(), notice.size());
            }
        }
    });
    rotating_ = false;
    // Once: a folder that refuses the move refuses it at every rotation.
    if (rotation.outcome == LogRotation::Failed && !rotationFailureTold_.exchange(true)) {
        log(LogError, __FILE__, __LINE__,
            "The log file %s could be neither moved to %s (%s) nor emptied: it grows past %llu bytes",
            rotationPath_.c_str(), previousLogFilePath(rotationPath_).c_str(), errorText(rotation.error).c_str(),
            static_cast<unsigned long long>(rotationSize_));
    }
}

std::string Logger::lineOf(uint32_t level, const char* source, int line, const char* format, ...) {
    char text[kMaxLine + 1];
    va_list arguments;
    va_start(arguments, format);
    const size_t length = formatInto(text, std::time(nullptr), level, source, line, format, arguments);
    va_end(arguments);
    std::string whole(text, length);
    if (oneLinePerCall_.load(std::memory_order_relaxed) && needsEscaping(text, length)) {
        whole = escapedControls(whole, false).substr(0, kMaxLine);
    }
    return whole + '\n';
}

std::string Logger::formatLine(std::time_t when, uint32_t level, const char* source, int line, const char* format,
                               std::va_list arguments) {
    char text[kMaxLine + 1];
    const size_t length = formatInto(text, when, level, source, line, format, arguments);
    return std::string(text, length);
}

// Only the message goes through the C library's formatter: the rest of the
// line is copied together, which a server that logs every request notices.
size_t Logger::formatInto(char* text, std::time_t when, uint32_t level, const char* source, int line,
                          const char* format, std::va_list arguments) {
    char* out = text;
    const auto put = [&out](std::string_view part) {
        std::memcpy(out, part.data(), part.size());
        out += part.size();
    };
    put(localTimeText(when));
    put(" [");
    put(sourceNameOf(source));
    put(":");
    out = std::to_chars(out, out + 16, line).ptr;
    put("] ");
    put(levelPrefix(level));
    const size_t header = static_cast<size_t>(out - text);  // far below kMaxLine
    const size_t room = std::min(kMaxMessage, kMaxLine - header);

    std::va_list again;
    va_copy(again, arguments);
    const int formatted = std::vsnprintf(out, room + 1, format, arguments);
    if (formatted >= 0 && static_cast<size_t>(formatted) <= room) {
        va_end(again);
        return header + messageLength(out, static_cast<size_t>(formatted));
    }
    // Longer than the line: the message is cut, then the line, so trailing
    // newlines count from the message's own cut.
    char message[kMaxMessage + 1];
    const int whole = std::vsnprintf(message, sizeof message, format, again);
    va_end(again);
    const size_t length = whole < 0 ? 0 : messageLength(message, static_cast<size_t>(whole));
    const size_t kept = std::min(length, kMaxLine - header);
    std::memcpy(out, message, kept);
    return header + kept;
}
