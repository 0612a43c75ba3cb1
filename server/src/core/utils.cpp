/*
 * Gathers helpers that keep no state between calls: paths and folders, disk space, numbers, dates,
 * and checks on addresses and ports. Relative paths are resolved by toAbsolutePath against
 * profileFolder, not against the working directory. Folder creation is judged by isDirectory, and
 * the free-space query creates its folder first. Most failures show in the result, as false, -1 or
 * empty text, while toUint64 throws.
 */
#include "core/utils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// In bytes. makeDatedFolderPath applies it both to the dated name and to the whole path.
constexpr size_t kMaxPathPart = 255;

const std::array<std::string, 3> kCaptureFileExtensions = {".pcap", ".pcapng", ".cap"};

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Shortens text to at most size bytes without splitting a UTF-8 sequence.
std::string cutToBytes(const std::string& text, size_t size) {
    if (text.size() <= size) {
        return text;
    }
    // text[size] is the first byte to be dropped. While it is a continuation byte (10xxxxxx), the
    // cut would split a character, so it moves back. "aé" is three bytes; cut to 2 it moves back
    // to 1 and leaves "a".
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) {
        --size;
    }
    return text.substr(0, size);
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Only an absolute HOME counts; otherwise the user database is asked. Returns empty text when
// neither gives an absolute folder.
std::string profileFolder() {
    std::string folder;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        folder = home;
    } else {
        // Holds the strings that entry points into, so the folder is copied out before the buffer
        // goes.
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr && found->pw_dir[0] == '/') {
            folder = found->pw_dir;
        }
    }
    // Callers append "/...", so trailing slashes go: "/home/a//" becomes "/home/a". A lone "/"
    // stays.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// An absolute path comes back untouched, backslashes included. With the profile folder "/home/a",
// "caps/x" gives "/home/a/caps/x".
std::string toAbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    // Without a home folder there is nothing to put the path under; an empty
    // text makes every later use of it fail instead of naming a wrong place.
    std::string profile = profileFolder();
    if (profile.empty()) {
        return "";
    }
    std::string text = path;
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A path written with backslashes may already contain the profile folder, which must not
    // appear twice: "\home\a\x" becomes "/home/a/x", then "/x", and the result is "/home/a//x".
    if (size_t at = text.find(profile); at != std::string::npos) {
        text.erase(at, profile.size());
    }
    return profile + "/" + text;
}

// stat follows links, so a link to a folder counts as one.
bool isDirectory(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool createDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories also returns false for a folder that already exists, so what is there
    // afterwards decides.
    return isDirectory(path);
}

bool fileExists(const std::string& path) {
    // Opening also proves that the file can be read. O_NONBLOCK keeps a FIFO without a writer from
    // blocking the call.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool isFile = ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
    ::close(fd);
    return isFile;
}

int64_t getFileSize(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.st_size);
}

// The comparison is case-sensitive: "a.PCAP" is refused.
bool hasCaptureFileExtension(const std::string& fileName) {
    for (const std::string& extension : kCaptureFileExtensions) {
        if (endsWith(fileName, extension)) {
            return true;
        }
    }
    return false;
}

std::string baseName(const std::string& path) {
    size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(at + 1);
}

// "/a/b" gives "/a" and "/a" gives empty text, but a path without a separator comes back whole.
std::string dirName(const std::string& path) {
    size_t at = lastSeparator(path);
    return at == std::string::npos ? path : path.substr(0, at);
}

bool hasNoFolderPart(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set; without it the string would end before it.
    // An empty name passes.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." && name != "..";
}

std::string makeDatedFolderPath(const std::string& folder, const std::string& name) {
    // Only the date goes through strftime: the name may come from a request,
    // and '%' sequences in it must not turn into anything else.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    char date[32] = "";
    if (gmtime_r(&now, &utc) != nullptr) {
        std::strftime(date, sizeof date, "_%Y-%m-%d", &utc);
    }
    const std::string suffix = date;
    // An over-long name loses its end rather than the date, so that each day
    // still gets its own folder.
    size_t nameBudget = kMaxPathPart - suffix.size();
    // The test keeps the unsigned subtraction from wrapping. The date suffix takes 11 bytes, so a
    // folder of 100 bytes leaves min(244, 255 - 100 - 1 - 11) = 143 for the name.
    if (folder.size() + 1 + suffix.size() < kMaxPathPart) {
        nameBudget = std::min(nameBudget, kMaxPathPart - folder.size() - 1 - suffix.size());
    }
    return cutToBytes(folder + "/" + cutToBytes(name, nameBudget) + suffix, kMaxPathPart);
}

int64_t getAvailableDiskSpace(const std::string& folder) {
    // statvfs fails on a path that does not exist.
    createDirectories(folder);
    struct statvfs status {};
    if (folder.empty() || ::statvfs(folder.c_str(), &status) != 0) {
        return -1;
    }
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    return static_cast<int64_t>(status.f_bavail) * static_cast<int64_t>(status.f_frsize);
}

int64_t getTotalDiskSpace(const std::string& folder) {
    struct statvfs status {};
    if (folder.empty() || ::statvfs(folder.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<int64_t>(status.f_blocks) * static_cast<int64_t>(status.f_frsize);
}

std::string diskSpaceToJson(const std::string& folder, const std::string& unit) {
    // Goes first because it creates the folder that the total is then measured on.
    int64_t available = getAvailableDiskSpace(folder);
    int64_t total = getTotalDiskSpace(folder);
    // A failed query reports zeros with whatever unit was asked for; an unknown unit gives empty
    // text only when both queries succeed.
    if (available < 0 || total < 0) {
        available = 0;
        total = 0;
    } else if (unit == "KB" || unit == "MB" || unit == "GB") {
        // Shifts by powers of 1024 and rounds down: 1.5 GiB in "GB" is 1.
        int shift = unit == "KB" ? 10 : unit == "MB" ? 20 : 30;
        available >>= shift;
        total >>= shift;
    } else {
        return "";
    }
    nlohmann::ordered_json document;
    document["total_space"] = std::to_string(total);
    document["available_space"] = std::to_string(available);
    document["unit"] = unit;
    return document.dump();
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

uint64_t toUint64(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an old ERANGE would look like a
    // new one.
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 10);
    // Only text without leading digits is refused. Parsing stops at the first other character, so
    // "12.5" gives 12, which stringToNanoseconds relies on.
    if (end == begin) {
        throw std::invalid_argument("invalid stoull argument");
    }
    if (errno == ERANGE) {
        throw std::out_of_range("stoull argument out of range");
    }
    return value;
}

std::string macToString(const uint8_t mac[6]) {
    // 17 characters and the terminating NUL.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Also keeps the table index within 0 to 11.
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

int daysInYear(int year) { return isLeapYear(year) ? 366 : 365; }

// The parser reads up to a NUL; the text goes on past it.
bool isValidIPv4(const std::string& text) {
    in_addr address{};
    return !text.empty() && text.find('\0') == std::string::npos &&
           ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool isValidIPv6(const std::string& text) {
    in6_addr address{};
    return !text.empty() && text.find('\0') == std::string::npos &&
           ::inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

bool isValidMac(const std::string& text) {
    if (text.size() != 17 || text == "00:00:00:00:00:00") {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // Colons belong at positions 2, 5, 8, 11 and 14.
        bool colon = i % 3 == 2;
        if (colon ? text[i] != ':' : !isHexDigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Accepts 1024 to 49151, leaving out the well-known and the dynamic ports.
bool isValidPort(int32_t port) { return port >= 1024 && port < 49152; }
