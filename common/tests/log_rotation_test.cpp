// A log that reaches its size is moved aside and a new one begun: what was
// logged is in the two files, in order and whole, and never more than one
// older file is kept.

#include "log_file.h"
#include "log_rotation.h"
#include "logger.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
