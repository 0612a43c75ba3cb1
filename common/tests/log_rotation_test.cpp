// A log that reaches its size is moved aside and a new one begun: what was
// logged is in the two files, in order and whole, and never more than one
// older file is kept.

#include "log_file.h"
#include "log_rotation.h"
#include "logger.h"
#include "platform/unique_fd.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cstdlib>

namespace {

constexpr uint64_t kRotationSize = 16 * 1024;

std::vector<std::string> linesOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The number a test line carries at its end.
long numberOf(const std::string& line) {
    const size_t mark = line.rfind("line ");
    return mark == std::string::npos ? -1 : std::stol(line.substr(mark + 5));
}

class LogRotationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::testing::internal::CaptureStdout();  // the logger writes there too
        logger_ = createFileLogger(path_, LogFileStart::Appended);
        logger_->rotateAt(path_, kRotationSize);
    }
    void TearDown() override {
        logger_.reset();
        ::testing::internal::GetCapturedStdout();
    }

    TempFolder folder_;
    const std::string path_ = folder_ / "server.log";
    std::unique_ptr<Logger> logger_;
};

TEST_F(LogRotationTest, KeepsTheNewestLinesInTwoFilesOfBoundedSize) {
    constexpr long kLines = 2000;  // about ten rotations
    for (long i = 0; i < kLines; ++i) {
        logger_->log(LogNormal, __FILE__, __LINE__, "a line of some length to fill the file, line %ld", i);
    }
    logger_.reset();
    const std::string older = previousLogFilePath(path_);
    EXPECT_LT(std::filesystem::file_size(path_), kRotationSize);
    EXPECT_GE(std::filesystem::file_size(older), kRotationSize);
    EXPECT_LT(std::filesystem::file_size(older), 2 * kRotationSize);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 2u);

    // The older file then the current one: the last lines logged, one after
    // the other.
    std::vector<std::string> lines = linesOf(older);
    const std::vector<std::string> current = linesOf(path_);
    lines.insert(lines.end(), current.begin(), current.end());
    ASSERT_FALSE(lines.empty());
    const long first = numberOf(lines.front());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(numberOf(lines[i]), first + static_cast<long>(i)) << lines[i];
    }
    EXPECT_EQ(numberOf(lines.back()), kLines - 1);
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LogRotationTest, LinesOfThreadsLoggingWhileItRotatesStayWhole) {
    constexpr int kThreads = 4;
    constexpr long kLinesEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (long i = 0; i < kLinesEach; ++i) {
                logger_->log(LogNormal, __FILE__, __LINE__, "thread %d line %ld", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    logger_.reset();
    std::vector<std::string> lines = linesOf(previousLogFilePath(path_));
    const std::vector<std::string> current = linesOf(path_);
    lines.insert(lines.end(), current.begin(), current.end());
    // Each thread's lines in its own order, none torn, none missing after
    // the first kept (a thread that ended early may have had all its lines
    // moved out with older files).
    std::vector<long> last(kThreads, -1);
    for (const std::string& line : lines) {
        const size_t mark = line.find("] thread ");
        ASSERT_NE(mark, std::string::npos) << line;
        const int thread = line[mark + 9] - '0';
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        const long number = numberOf(line);
        EXPECT_TRUE(last[thread] == -1 || number == last[thread] + 1) << line;
        last[thread] = number;
    }
    for (long number : last) {
        EXPECT_TRUE(number == -1 || number == kLinesEach - 1) << number;
    }
    EXPECT_NE(std::count(last.begin(), last.end(), kLinesEach - 1), 0);
}

// The log in a folder the program may not write, its file writable: the
// file cannot be moved aside.
class LockedLogFolderTest : public ::testing::Test {
protected:
    // Someone other than root, for whom folder permissions count.
    static constexpr uid_t kOtherUser = 65534;

    void SetUp() override {
        ASSERT_EQ(::mkdir(locked_.c_str(), 0700), 0);
        std::ofstream(path_).close();
        std::ofstream(console_).close();
        if (::geteuid() == 0) {
            ASSERT_EQ(::chmod(folder_.path().c_str(), 0711), 0);
            ASSERT_EQ(::chown(path_.c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
        ASSERT_EQ(::chmod(locked_.c_str(), 0555), 0);
    }
    void TearDown() override { ::chmod(locked_.c_str(), 0755); }

    // Logs lines numbered 0 to count - 1 from a child process that runs as
    // the other user when this one is root, its standard output in
    // console_, afterEachLine called after each line; true when it ended
    // well.
    bool logInChild(long count, const std::function<void()>& afterEachLine = {}) const {
        const pid_t child = ::fork();
        if (child == 0) {
            const int console = ::open(console_.c_str(), O_WRONLY | O_APPEND);
            if (console < 0 || ::dup2(console, STDOUT_FILENO) < 0) {
                std::_Exit(2);
            }
            const bool root = ::geteuid() == 0;
            if (root && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                         ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)) {
                std::_Exit(3);
            }
            {
                std::unique_ptr<Logger> logger = createFileLogger(path_, LogFileStart::Appended);
                logger->rotateAt(path_, kRotationSize);
                for (long i = 0; i < count; ++i) {
                    logger->log(LogNormal, __FILE__, __LINE__, "a line of some length to fill the file, line %ld", i);
                    if (afterEachLine) {
                        afterEachLine();
                    }
                }
            }
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static size_t occurrences(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    TempFolder folder_;
    const std::string locked_ = folder_ / "locked";
    const std::string path_ = locked_ + "/server.log";
    const std::string console_ = folder_ / "console";
};

std::string emptiedNotice(const std::string& path) {
    return "WARNING: The log file " + path + " could not be moved to " + previousLogFilePath(path) +
           " (Permission denied): it is emptied instead each time it reaches " + std::to_string(kRotationSize) +
           " bytes";
}

TEST_F(LockedLogFolderTest, AFileThatCannotBeMovedIsEmptiedAndBeginsWithTheNotice) {
    const std::string notice = emptiedNotice(path_);
    for (const long count : {250L, 2000L}) {  // about 180 lines fill the file
        SCOPED_TRACE(std::to_string(count) + " lines");
        ASSERT_EQ(::truncate(console_.c_str(), 0), 0);
        ASSERT_EQ(::truncate(path_.c_str(), 0), 0);
        ASSERT_TRUE(logInChild(count));

        EXPECT_EQ(occurrences(readWholeFile(console_), notice), 1u);
        const std::string file = readWholeFile(path_);
        EXPECT_LT(file.size(), kRotationSize);
        EXPECT_EQ(occurrences(file, notice), 1u);
        // The notice first, then the newest lines, in order, up to the last
        // one.
        const std::vector<std::string> lines = linesOf(path_);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_NE(lines.front().find(notice), std::string::npos) << lines.front();
        for (size_t i = 2; i < lines.size(); ++i) {
            EXPECT_EQ(numberOf(lines[i]), numberOf(lines[i - 1]) + 1) << lines[i];
        }
        EXPECT_EQ(numberOf(lines.back()), count - 1);
        EXPECT_FALSE(std::filesystem::exists(previousLogFilePath(path_)));
    }
}

// Each emptied file as the logging process leaves it: read by that process
// right after the line that filled it, before the next line is logged.
TEST_F(LockedLogFolderTest, EveryEmptiedFileBeginsWithTheNotice) {
    const std::string firstLines = folder_ / "first lines";
    const nerivo::platform::UniqueFd record(
        ::open(firstLines.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    ASSERT_TRUE(record);
    uintmax_t sizeBefore = 0;
    const auto recordFirstLineOfEmptied = [&] {
        const uintmax_t size = std::filesystem::file_size(path_);
        if (size < sizeBefore) {
            const std::string line = linesOf(path_).at(0) + "\n";
            if (::write(record.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                std::_Exit(4);
            }
        }
        sizeBefore = size;
    };
    ASSERT_TRUE(logInChild(750, recordFirstLineOfEmptied));  // four emptyings

    const std::vector<std::string> firsts = linesOf(firstLines);
    EXPECT_GE(firsts.size(), 3u);
    for (const std::string& line : firsts) {
        EXPECT_NE(line.find(emptiedNotice(path_)), std::string::npos) << line;
    }
    EXPECT_EQ(occurrences(readWholeFile(console_), emptiedNotice(path_)), 1u);
}

}  // namespace
