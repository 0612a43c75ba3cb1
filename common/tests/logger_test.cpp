// The log line as both outputs receive it: format, thresholds, cut-offs,
// and the log file's safe opening.

#include "log_file.h"
#include "logger.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The month alternatives form a capture group, so a pattern that appends groups of its own to this
// text counts them from 2.
const std::string kTimePattern =
    R"(\d{2}/(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)/\d{4} \d{2}:\d{2}:\d{2})";

// Splits at newlines only and drops them; a carriage return stays in its line. A final newline
// adds no empty line, and a last piece without one still counts: "a\nb\n" and "a\nb" both give two
// lines. Callers that care about the final newline have to check it themselves.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A logger writing to a private file; what a call wrote to standard output
// and to the file is read back per call.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::FILE* file = openLogFile(folder / "test.log");
        // A fatal failure in SetUp keeps the test body from running, so no test meets an empty
        // logger pointer.
        ASSERT_NE(file, nullptr);
        logger = std::make_unique<Logger>(file);
    }

    // What a single call added to each output, kept apart so that a test can compare the two.
    struct Written {
        std::string standardOutput;
        std::string file;
    };

    template <typename Call>
    Written capture(Call call) {
        // The file keeps growing during a test, so its size before the call marks where the new
        // text begins: 60 bytes before and 100 after give the last 40. The file is read while the
        // logger is still open, so a line must have reached it by the time the logging call
        // returns.
        size_t before = readWholeFile(folder / "test.log").size();
        ::testing::internal::CaptureStdout();
        // The call runs between the start and the end of the capture. GoogleTest allows one
        // capture of standard output at a time, so a callable passed in here must not start its
        // own.
        call(*logger);
        Written written;
        written.standardOutput = ::testing::internal::GetCapturedStdout();
        written.file = readWholeFile(folder / "test.log").substr(before);
        return written;
    }

    // The one line of a call (without its newline), the same on both outputs.
    std::string lineOf(uint32_t level, const char* source, int line, const char* format, const char* text) {
        // The text goes in as the argument of the format, so the format has to take exactly one
        // string.
        Written written = capture([&](Logger& l) { l.log(level, source, line, format, text); });
        EXPECT_EQ(written.file, written.standardOutput);
        EXPECT_FALSE(written.file.empty());
        EXPECT_EQ(written.file.back(), '\n');
        // Only the last newline is removed. Newlines inside the message stay, which the "a\nb"
        // case below depends on.
        return written.file.substr(0, written.file.size() - 1);
    }

    // Members are destroyed in reverse order, so the logger ends before the folder that holds its
    // file.
    TempFolder folder;
    std::unique_ptr<Logger> logger;
};

TEST_F(LoggerTest, LineFormatOnBothOutputs) {
    // The source has backslashes and no extension: the name begins after the last separator,
    // whichever kind it is, and is printed as it stands.
    Written written = capture([](Logger& l) { l.log(1, "d:\\build\\src\\statsthread", 42, "value %d of %s", 7, "x"); });
    EXPECT_EQ(written.file, written.standardOutput);
    // The match has to cover the whole text, so a second line or a missing newline fails as well
    // as a wrong field.
    EXPECT_TRUE(std::regex_match(written.file, std::regex(kTimePattern + R"( \[statsthread:42\] WARNING: value 7 of x\n)")))
        << written.file;
}

TEST_F(LoggerTest, SourceNamePrefixAndTrailingNewlines) {
    struct Case {
        uint32_t level;
        const char* source;
        const char* message;
        std::string expectedTail;  // the line after the time text
    };
    // The last case keeps a pointer into this string, so it has to outlive the table. Of its 300
    // letters the line shows the first 259.
    const std::string longName(300, 'n');
    const Case cases[] = {
        {0, "src/statsthread", "failed", " [statsthread:5] ERROR: failed"},
        {3, "a/b\\c.cpp", "info", " [c.cpp:5] info"},
        {6, "plain.cpp", "done\n\n", " [plain.cpp:5] done"},
        {2, "plain.cpp", "a\nb", " [plain.cpp:5] a\nb"},
        {2, "plain.cpp", "", " [plain.cpp:5] "},
        {9, "plain.cpp", "\n", " [plain.cpp:5] "},
        {2, longName.c_str(), "x", " [" + longName.substr(0, 259) + ":5] x"},
    };
    // The cases go up to level 9. With a lower threshold some would be dropped on both outputs,
    // and lineOf would have no line to return.
    logger->setLevel(9);
    for (const Case& c : cases) {
        // The message "done\n\n" shows the rule for newlines at the end: the logger removes both
        // and ends the line with one of its own, which lineOf takes off again.
        std::string line = lineOf(c.level, c.source, 5, "%s", c.message);
        std::smatch time;
        ASSERT_TRUE(std::regex_search(line, time, std::regex("^" + kTimePattern))) << line;
        // The time text differs from run to run, so it is matched and cut off. It is 20 characters
        // long, and the tail begins with the space after it.
        EXPECT_EQ(line.substr(time.length()), c.expectedTail) << "message " << c.message;
    }
}

TEST_F(LoggerTest, Thresholds) {
    struct Case {
        uint32_t threshold;
        uint32_t expectedThreshold;
        std::vector<uint32_t> written;
        std::vector<uint32_t> dropped;
    };
    // A line is written when its level is not above the threshold. A threshold above 9 is brought
    // down to 9: after setLevel(12) level 9 is still written and level 10 is dropped.
    const Case cases[] = {
        {2, 2, {0, 1, 2}, {3, 6, 9}},
        {12, 9, {0, 6, 9}, {10, 100}},
        {4, 4, {3, 4}, {5, 6}},
        {0, 0, {0}, {1, 2}},  // threshold "error" keeps error lines
    };
    for (const Case& c : cases) {
        logger->setLevel(c.threshold);
        EXPECT_EQ(logger->getLevel(), c.expectedThreshold);
        for (uint32_t level : c.written) {
            Written w = capture([&](Logger& l) { l.log(level, "t.cpp", 1, "level %u", level); });
            EXPECT_NE(w.file, "") << "threshold " << c.threshold << " level " << level;
            EXPECT_NE(w.standardOutput, "") << "threshold " << c.threshold << " level " << level;
        }
        for (uint32_t level : c.dropped) {
            Written w = capture([&](Logger& l) { l.log(level, "t.cpp", 1, "level %u", level); });
            // Joining the two texts lets one comparison cover both outputs.
            EXPECT_EQ(w.file + w.standardOutput, "") << "threshold " << c.threshold << " level " << level;
        }
    }
}

TEST_F(LoggerTest, LongMessagesAreCut) {
    // Running numbers instead of one repeated letter, so that a cut that skipped or repeated a
    // piece would show. The numbers 0 to 999 take 3890 characters with their commas, and 1000 to
    // 2221 take the other 6110.
    std::string tenThousand;
    for (int i = 0; tenThousand.size() < 10000; ++i) {
        tenThousand += std::to_string(i) + ",";
    }
    tenThousand.resize(10000);
    for (uint32_t level : {0u, 2u}) {
        std::string line = lineOf(level, "t.cpp", 1, "%s", tenThousand.c_str());
        // The limit covers the whole line, time and source included, but not the newline, which
        // lineOf has removed.
        EXPECT_EQ(line.size(), Logger::kMaxLine);
        // An error line spends seven more characters on its prefix, so it holds seven fewer of the
        // message. The start is therefore searched for, and the expected text is as long as what
        // is left of the line.
        std::string head = level == 0 ? "] ERROR: " : "] ";
        size_t start = line.find(head) + head.size();
        EXPECT_EQ(line.substr(start), tenThousand.substr(0, line.size() - start));
    }

    // A message far beyond every buffer is cut, not written past them.
    const std::string huge(4 << 20, 'h');
    std::string line = lineOf(2, "t.cpp", 1, "%s", huge.c_str());
    EXPECT_EQ(line.size(), Logger::kMaxLine);
}

TEST_F(LoggerTest, LinesOfManyThreadsStayWhole) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string payload(300, 'p');
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it while the threads run;
        // the rest is shared by reference and outlives them.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                // The thread number stands in for the source line. The pattern below accepts a
                // single digit there, so more than ten threads would need a wider pattern.
                logger->log(2, "worker.cpp", t, "%d %s", i, payload.c_str());
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::string standardOutput = ::testing::internal::GetCapturedStdout();
    const std::regex whole(kTimePattern + R"( \[worker\.cpp:\d\] \d+ p{300})");
    for (const std::string& text : {standardOutput, readWholeFile(folder / "test.log")}) {
        std::vector<std::string> lines = splitLines(text);
        // 8 threads with 200 lines each make 1600 lines. A lost line lowers the count, and two
        // lines run together fail the pattern; the order is left to the tests below.
        ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
        for (const std::string& line : lines) {
            ASSERT_TRUE(std::regex_match(line, whole)) << line;
        }
    }
}

// No line is split between writes: the outputs here are packet sockets,
// which keep every write a message of its own. Lines of threads that log at
// once may share a write; the lines of each thread keep their order.
TEST(LoggerWrites, EveryWriteHoldsWholeLinesInOrder) {
    int fileEnds[2];
    int outputEnds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fileEnds), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, outputEnds), 0);
    const int savedOutput = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOutput, 0);
    // Text still buffered in stdout is written out first; otherwise it could end up in the socket
    // as a message that is no log line.
    std::fflush(stdout);
    ASSERT_EQ(::dup2(outputEnds[0], STDOUT_FILENO), STDOUT_FILENO);

    constexpr int kThreads = 4;
    // Nothing reads the sockets until all threads have ended, so everything logged has to fit into
    // a socket's buffer: here four lines of a little over 8000 bytes and 37 short ones. Much more
    // would block the writers for good.
    constexpr int kLines = 10;
    const std::string longText(8000, 'l');
    {
        // The logger lives in a block of its own, so it is gone before standard output is put back
        // and cannot write to the restored one.
        Logger logger(::fdopen(fileEnds[0], "w"));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    logger.log(2, "w.cpp", t, "%d %s", i, i == 0 ? longText.c_str() : "short");
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        // Logged after the threads have been joined, this is the one line without the w.cpp
        // source, and the count below includes it.
        logger.logLine(2, "built elsewhere");
    }
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ::close(outputEnds[0]);

    for (int reader : {fileEnds[1], outputEnds[1]}) {
        std::vector<int> next(kThreads, 0);
        int lines = 0;
        // A packet socket throws away the part of a message that does not fit the buffer, so the
        // buffer is far larger than all the lines together.
        std::vector<char> message(1 << 20);
        for (;;) {
            const ssize_t size = ::recv(reader, message.data(), message.size(), MSG_DONTWAIT);
            // Without waiting, an empty queue gives -1 and a closed peer gives 0; both mean that
            // every message has been read, since the writers are done.
            if (size <= 0) {
                break;
            }
            const std::string text(message.data(), static_cast<size_t>(size));
            // A write cut within a line would fail here by its missing newline, and the next one
            // would fail below by its missing head.
            ASSERT_EQ(text.back(), '\n') << text.substr(0, 80);
            for (const std::string& line : splitLines(text)) {
                ++lines;
                // Already counted above, but it has no thread or number to check.
                if (line.find("built elsewhere") != std::string::npos) {
                    continue;
                }
                // Read by hand: a regular expression over the 8,000-letter
                // line recurses once per letter, past a sanitized stack.
                const size_t head = line.find(" [w.cpp:");
                ASSERT_NE(head, std::string::npos) << line.substr(0, 80);
                int thread = -1;
                int number = -1;
                int consumed = 0;
                // The %n is not counted in the result, so 2 means both numbers were read. It
                // stores how far the scan came from head: for " [w.cpp:3] 7 short" that is 13,
                // where the text begins.
                ASSERT_EQ(std::sscanf(line.c_str() + head, " [w.cpp:%d] %d %n", &thread, &number, &consumed), 2)
                    << line.substr(0, 80);
                // Checked before the number is used as an index into next.
                ASSERT_TRUE(thread >= 0 && thread < kThreads) << line.substr(0, 80);
                const std::string text = line.substr(head + static_cast<size_t>(consumed));
                EXPECT_TRUE(text == longText || text == "short") << line.substr(0, 80);
                // next holds the number each thread's coming line must have, so a lost, repeated
                // or swapped line shows at once.
                EXPECT_EQ(number, next[thread]++) << "thread " << thread;
            }
        }
        // 4 threads with 10 lines each and the one logged at the end: 41.
        EXPECT_EQ(lines, kThreads * kLines + 1);
        EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
        ::close(reader);
    }
}

// Many threads at once, lines of many sizes, error lines among them, and a
// standard output that takes its input slowly (a pipe read in small pieces),
// so that lines queue, share writes, wait for room and pass the writing from
// thread to thread: every line arrives once, whole, in its thread's order.
TEST(LoggerWrites, ManyThreadsLoseNoLineAndKeepTheirOrder) {
    TempFolder folder;
    std::FILE* file = openLogFile(folder / "many.log");
    ASSERT_NE(file, nullptr);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::string standardOutput;
    // The reader has to run while the threads log: a pipe holds a limited amount, and with nobody
    // reading the writers would wait for ever. Until it is joined, standardOutput belongs to this
    // thread.
    std::thread reader([&] {
        char piece[4096];
        // read returns 0 only when no write end is left open. That is why the pipe's own
        // descriptor is closed once standard output is a copy of it.
        for (ssize_t got; (got = ::read(pipeEnds[0], piece, sizeof piece)) > 0;) {
            standardOutput.append(piece, static_cast<size_t>(got));
        }
    });
    const int savedOutput = ::dup(STDOUT_FILENO);
    ASSERT_GE(savedOutput, 0);
    std::fflush(stdout);
    ASSERT_EQ(::dup2(pipeEnds[1], STDOUT_FILENO), STDOUT_FILENO);
    ::close(pipeEnds[1]);

    constexpr int kThreads = 16;
    constexpr int kLines = 1000;
    const auto payloadSize = [](int line) { return static_cast<size_t>(line * 7 % 23) * 100; };
    const std::string payload(payloadSize(22), 'p');
    {
        Logger logger(file);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    // Every 97th line, starting with 0, is an error line, so each thread mixes
                    // both kinds in one sequence.
                    logger.log(i % 97 == 0 ? LogError : LogNormal, "many.cpp", t, "%d %.*s", i,
                               static_cast<int>(payloadSize(i)), payload.c_str());
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    // Joined only after standard output has been put back, which closes the last write end. Joined
    // earlier, the reader would never see the end of the pipe.
    reader.join();
    ::close(pipeEnds[0]);

    // Group 2 is the thread, group 3 the error prefix where there is one, group 4 the line's
    // number. The closing space belongs to the head, so a line with no letters after it matches
    // too.
    const std::regex head("^" + kTimePattern + R"( \[many\.cpp:(\d+)\] (ERROR: )?(\d+) )");
    for (const std::string& text : {readWholeFile(folder / "many.log"), standardOutput}) {
        ASSERT_FALSE(text.empty());
        ASSERT_EQ(text.back(), '\n');
        std::vector<int> next(kThreads, 0);
        const std::vector<std::string> lines = splitLines(text);
        ASSERT_EQ(lines.size(), size_t{kThreads * kLines});
        for (const std::string& line : lines) {
            std::smatch parts;
            ASSERT_TRUE(std::regex_search(line, parts, head)) << line.substr(0, 80);
            // Group 1 is the month of the time text.
            const int thread = std::stoi(parts[2]);
            const int number = std::stoi(parts[4]);
            // Guards the index into next; the pattern admits digits only, so the number cannot be
            // negative.
            ASSERT_LT(thread, kThreads);
            ASSERT_EQ(number, next[thread]++) << "thread " << thread;
            // The prefix has to be on the error lines and on no others, by the same rule of 97 the
            // threads used.
            EXPECT_EQ(parts[3].matched, number % 97 == 0) << line.substr(0, 80);
            EXPECT_EQ(line.substr(static_cast<size_t>(parts.length())), payload.substr(0, payloadSize(number)))
                << line.substr(0, 80);
        }
    }
}

TEST(LoggerWithoutFile, WritesStandardOutputOnly) {
    Logger logger;
    EXPECT_FALSE(logger.hasFile());
    EXPECT_EQ(logger.getLevel(), 2u);
    ::testing::internal::CaptureStdout();
    logger.log(2, "t.cpp", 3, "hello");
    // Level 3 is above the default threshold of 2. Because the whole captured text has to match,
    // this line would fail the test if it came through.
    logger.log(3, "t.cpp", 4, "dropped");
    EXPECT_TRUE(std::regex_match(::testing::internal::GetCapturedStdout(),
                                 std::regex(kTimePattern + R"( \[t\.cpp:3\] hello\n)")));
}

TEST(ServerLogFilePath, EnvironmentChoosesTheFile) {
    struct Case {
        const char* logFile;  // null: unset
        const char* temporary;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "/tmp/ambrelserveres.log"},
        {nullptr, "/var/tmp/me", "/var/tmp/me/ambrelserveres.log"},
        {"", "", "/tmp/ambrelserveres.log"},
        {"/srv/logs/corvane.log", "/var/tmp/me", "/srv/logs/corvane.log"},
    };
    // The pointer may no longer be valid once the variable is changed, so the text is copied.
    // Afterwards the pointer only tells whether the variable was set at all.
    const char* savedTemporary = std::getenv("TMPDIR");
    std::string saved = savedTemporary ? savedTemporary : "";
    for (const Case& c : cases) {
        // The environment is shared by the whole process, so each case sets or removes both
        // variables and nothing carries over from the case before.
        c.logFile ? ::setenv("CORVANE_LOG_FILE", c.logFile, 1) : ::unsetenv("CORVANE_LOG_FILE");
        c.temporary ? ::setenv("TMPDIR", c.temporary, 1) : ::unsetenv("TMPDIR");
        EXPECT_EQ(serverLogFilePath(), c.expected);
    }
    ::unsetenv("CORVANE_LOG_FILE");
    savedTemporary ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
}

TEST(OpenLogFile, EmptiesOwnFileAndRefusesWhatItShouldNotWrite) {
    TempFolder folder;
    const std::string own = folder / "own.log";
    writeWholeFile(own, "previous run\n");
    std::FILE* file = openLogFile(own);
    ASSERT_NE(file, nullptr);
    // No logger takes this stream, so the test closes it itself.
    std::fclose(file);
    EXPECT_EQ(readWholeFile(own), "");
    struct stat status {};
    ASSERT_EQ(::stat(own.c_str(), &status), 0);

    // A link planted where the log goes is not followed.
    const std::string target = folder / "target";
    writeWholeFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), (folder / "link.log").c_str()), 0);
    EXPECT_EQ(openLogFile(folder / "link.log"), nullptr);
    // The target's text shows that it was not emptied through the link before the opening was
    // refused.
    EXPECT_EQ(readWholeFile(target), "keep");

    // A FIFO is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    EXPECT_EQ(openLogFile(folder / "fifo.log"), nullptr);

    // openLogFile does not make missing folders; createFileLogger does, as its test below shows.
    EXPECT_EQ(openLogFile(folder / "missing/x.log"), nullptr);
}

TEST(EscapedControls, ControlsEscapedBackslashesByChoice) {
    // The first piece has to be a std::string: adding a char to a plain literal would move a
    // pointer instead of joining text.
    const std::string text = std::string("a\\b\nc\rd\te") + '\x01' + '\x7F' + "\xC3\xA9";
    EXPECT_EQ(escapedControls(text, true), "a\\\\b\\nc\\rd\\te\\x01\\x7F\xC3\xA9");
    // Without doubled backslashes the result is ambiguous: a backslash followed by n in the text
    // looks the same as an escaped line break.
    EXPECT_EQ(escapedControls(text, false), "a\\b\\nc\\rd\\te\\x01\\x7F\xC3\xA9");
}

TEST(EscapedControls, WellFormedUtf8StaysAndEveryOtherHighByteIsEscaped) {
    // Some literals are split because a hex escape takes every hex digit that follows: the 31 or
    // the b would become part of the byte before it. A z is no hex digit and needs no split. Being
    // well-formed is not enough to stay: C2 9B is escaped as a control, while C2 A0 is kept.
    const struct {
        const char* what;
        std::string text;
        std::string escaped;
    } cases[] = {
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"first and last non-control", "\xC2\xA0\xF4\x8F\xBF\xBF", "\xC2\xA0\xF4\x8F\xBF\xBF"},
        {"C1 control CSI", "a\xC2\x9B" "31mb", "a\\xC2\\x9B31mb"},
        {"C1 control NEL", "\xC2\x85", "\\xC2\\x85"},
        {"lone continuation byte", "a\x9B" "b", "a\\x9Bb"},
        {"cut sequence at the end", "a\xE2\x82", "a\\xE2\\x82"},
        {"cut sequence before ASCII", "\xE2\x82z", "\\xE2\\x82z"},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"overlong three bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"never a lead byte", "\xFF\xFE", "\\xFF\\xFE"},
    };
    for (const auto& given : cases) {
        EXPECT_EQ(escapedControls(given.text, true), given.escaped) << given.what;
    }
}

TEST(OneLinePerCall, BytesThatAreNoTextReachTheLogEscaped) {
    TempFolder folder;
    const std::string path = folder / "bytes.log";
    Logger logger(openLogFile(path));
    // Escaping is switched on per logger. Without it a line break inside a message is written as
    // it is, as the "a\nb" case above shows.
    logger.setOneLinePerCall(true);
    ::testing::internal::CaptureStdout();
    logger.log(LogNormal, "x.cpp", 1, "value [%s]", "\xC2\x9B" "2J\xFF caf\xC3\xA9");
    const std::string standardOutput = ::testing::internal::GetCapturedStdout();
    // The newline in the searched text ties the closing bracket to the end of the line.
    EXPECT_NE(readWholeFile(path).find("value [\\xC2\\x9B2J\\xFF caf\xC3\xA9]\n"), std::string::npos)
        << readWholeFile(path);
    EXPECT_EQ(standardOutput, readWholeFile(path));
}

TEST(OneLinePerCall, AMessageWithLineBreaksStaysOneLine) {
    TempFolder folder;
    const std::string path = folder / "one.log";
    Logger logger(openLogFile(path));
    logger.setOneLinePerCall(true);
    ::testing::internal::CaptureStdout();
    logger.log(LogNormal, "x.cpp", 1, "value [%s]", "a\nforged\r\nline");
    const std::string standardOutput = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(splitLines(readWholeFile(path)).size(), 1u);
    // The count above sees only newlines; this comparison also shows that the carriage return was
    // escaped.
    EXPECT_NE(readWholeFile(path).find("value [a\\nforged\\r\\nline]\n"), std::string::npos);
    EXPECT_EQ(standardOutput, readWholeFile(path));
}

TEST(OpenLogFile, AppendingKeepsTheFileAndOnlyTheTakeOverEmptiesIt) {
    TempFolder folder;
    const std::string path = folder / "server.log";
    writeWholeFile(path, "running server\n");
    // With Appended the opening leaves the old line in place; the default start would have emptied
    // the file.
    Logger logger(openLogFile(path, LogFileStart::Appended));
    ASSERT_TRUE(logger.hasFile());
    EXPECT_EQ(readWholeFile(path), "running server\n");

    // Another run writing the same file: every line lands at the end.
    ::testing::internal::CaptureStdout();
    logger.logLine(LogNormal, "own start");
    std::FILE* other = openLogFile(path, LogFileStart::Appended);
    ASSERT_NE(other, nullptr);
    std::fputs("other run\n", other);
    // Flushed so that this line is in the file before the logger writes its next one; the order
    // expected below depends on it.
    std::fflush(other);
    logger.logLine(LogNormal, "own second");
    EXPECT_EQ(readWholeFile(path), "running server\nown start\nother run\nown second\n");

    // Taking over drops what was there before, keeps what came since, and
    // both writers go on at the new end: no hole of NUL bytes.
    logger.dropEarlierLines();
    // The 15 bytes present at the opening are gone, and the 31 bytes written since by both writers
    // now start the file.
    EXPECT_EQ(readWholeFile(path), "own start\nother run\nown second\n");
    // This stream last wrote up to byte 35, and the file is now 31 bytes long. Only because it
    // appends does the line follow directly instead of leaving four NUL bytes before it.
    std::fputs("other again\n", other);
    std::fclose(other);
    logger.logLine(LogNormal, "own third");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(readWholeFile(path), "own start\nother run\nown second\nother again\nown third\n");
}

// Two instances of a program on one log: the second start keeps the first
// one's lines and both append; a start after both have ended empties it.
TEST(OpenSharedLogFile, EmptiesOnlyAFileNoOtherInstanceHoldsOpen) {
    TempFolder folder;
    const std::string path = folder / "shared.log";
    writeWholeFile(path, "previous run\n");
    // Nobody else has the file open yet, so the earlier run's line is dropped.
    std::FILE* first = openSharedLogFile(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readWholeFile(path), "");
    std::fputs("first 1\n", first);
    std::fflush(first);

    std::FILE* second = openSharedLogFile(path);
    ASSERT_NE(second, nullptr);
    std::fputs("second 1\n", second);
    std::fflush(second);
    // The first stream's own position is still 8, after "first 1\n". Appending puts the line
    // behind the second one's instead of over it.
    std::fputs("first 2\n", first);
    std::fflush(first);
    EXPECT_EQ(readWholeFile(path), "first 1\nsecond 1\nfirst 2\n");

    // The first ends; the second still writes, so a third start keeps it.
    std::fclose(first);
    std::FILE* third = openSharedLogFile(path);
    ASSERT_NE(third, nullptr);
    // The end of the first instance must not release the file for the second, which still holds
    // it.
    EXPECT_EQ(readWholeFile(path), "first 1\nsecond 1\nfirst 2\n");
    std::fclose(third);
    std::fclose(second);

    // With the second and third closed nobody holds the file any more, so this start empties it as
    // the very first did.
    std::FILE* later = openSharedLogFile(path);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(readWholeFile(path), "");
    std::fclose(later);

    // The same private opening as a single writer's file.
    const std::string target = folder / "target";
    writeWholeFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), (folder / "link.log").c_str()), 0);
    EXPECT_EQ(openSharedLogFile(folder / "link.log"), nullptr);
    EXPECT_EQ(readWholeFile(target), "keep");
}

TEST(OpenLogFile, RefusesAnotherUsersFileAndLeavesItAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a file to another user";
    }
    TempFolder folder;
    const std::string theirs = folder / "theirs.log";
    writeWholeFile(theirs, "their lines\n");
    // Anyone may write the file, and root could in any case, so the refusal can only come from its
    // owner.
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_EQ(openLogFile(theirs), nullptr);
    // The lines are still there, so the owner is checked before anything is emptied.
    EXPECT_EQ(readWholeFile(theirs), "their lines\n");
}

TEST(CreateFileLogger, LogsWhereItLogs) {
    TempFolder folder;
    // Neither new nor sub exists; createFileLogger has to make both before it can open the file.
    const std::string path = folder / "new/sub/server.log";
    ::testing::internal::CaptureStdout();
    std::unique_ptr<Logger> logger = createFileLogger(path);
    std::string standardOutput = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logger->hasFile());
    EXPECT_EQ(logger->getLevel(), 2u);
    // The first line is logged by createFileLogger itself, hence log_file.cpp as its source, and
    // it is the only one.
    EXPECT_TRUE(std::regex_match(readWholeFile(path),
                                 std::regex(kTimePattern + R"( \[log_file\.cpp:\d+\] Logging into )" + path + "\n")));
    EXPECT_EQ(standardOutput, readWholeFile(path));
}

TEST(CreateFileLogger, GoesOnWithStandardOutputWhenTheFileCannotBeMade) {
    TempFolder folder;
    // A regular file where a folder is needed stops even root, so the test does not depend on who
    // runs it.
    writeWholeFile(folder / "plain", "");
    const std::string path = folder / "plain/server.log";  // under a regular file
    ::testing::internal::CaptureStdout();
    std::unique_ptr<Logger> logger = createFileLogger(path);
    std::string standardOutput = ::testing::internal::GetCapturedStdout();
    // The caller still gets a logger, just one without a file, and the error line naming the path
    // goes to standard output.
    EXPECT_FALSE(logger->hasFile());
    EXPECT_TRUE(std::regex_match(standardOutput,
                                 std::regex(kTimePattern + R"( \[log_file\.cpp:\d+\] ERROR: Unable to create log )" +
                                            path + "\n")))
        << standardOutput;
}

}  // namespace
