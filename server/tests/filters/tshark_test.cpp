// tshark between two pipes, as a filtered download drives it: a feeder
// writes the stream, a reader takes what tshark keeps.

#include "filters/tshark.h"

#include "capture_files/capture_fixture.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace capture_test;

namespace {

constexpr const char* kTshark = "/usr/bin/tshark";

class TSharkTest : public ::testing::Test {
protected:
    // The server ignores SIGPIPE: a write to a tshark that is gone is an
    // error, not the end of the process.
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

    // A download of a few hundred packets on two ports, TCP and UDP.
    CaptureBytes stream() {
        std::vector<Frame> frames;
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> bytes = ethernetFrame(60 + (i * 37) % 1400, static_cast<uint8_t>(i));
            bytes[23] = i % 3 == 0 ? 6 : 17;  // IP protocol
            frames.push_back({"1700000000." + std::to_string(100000 + i), bytes});
        }
        return download({text2pcap(folder_, "source.pcapng", frames)}, 0, ~0ull, 65536);
    }

    // What tshark keeps of the stream when it reads it from a file.
    std::vector<std::string> expected(const CaptureBytes& input, const std::string& filter) {
        return listing(writeBytes(folder_ / "in.pcapng", input), filter);
    }

    static void feed(TShark& tshark, const CaptureBytes& input) {
        size_t at = 0;
        while (at < input.size()) {
            const int64_t taken = tshark.write(input.data() + at, std::min<size_t>(65536, input.size() - at));
            if (taken < 0) {
                break;
            }
            if (taken == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            at += static_cast<size_t>(taken);
        }
        tshark.closeInput();
    }

    static CaptureBytes drain(TShark& tshark) {
        CaptureBytes out;
        uint8_t buffer[32768];
        for (;;) {
            const int64_t got = tshark.read(buffer, sizeof buffer);
            if (got < 0) {
                return out;
            }
            if (got == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            out.insert(out.end(), buffer, buffer + got);
        }
    }

    TempFolder folder_;
};

TEST_F(TSharkTest, KeepsTheMatchingPacketsOfAStream) {
    const CaptureBytes input = stream();
    TShark tshark(kTshark);
    ASSERT_EQ(tshark.start("tcp"), 0);
    std::thread feeder([&] { feed(tshark, input); });
    const CaptureBytes output = drain(tshark);
    feeder.join();
    tshark.closePipes();

    const auto kept = listing(writeBytes(folder_ / "out.pcapng", output));
    EXPECT_EQ(kept.size(), 100u);
    expectSameListing(kept, expected(input, "tcp"), "tcp");
}

TEST_F(TSharkTest, QueryWindowAndFilterSelectAsTsharkDoes) {
    const CaptureBytes input = stream();
    CaptureQuery query;
    query.setStartTs(1700000000100050000ull);
    query.setEndTs(1700000000100250000ull);
    query.setTsharkFilter("udp");
    TShark tshark(kTshark);
    ASSERT_EQ(tshark.start(query), 0);
    std::thread feeder([&] { feed(tshark, input); });
    const CaptureBytes output = drain(tshark);
    feeder.join();

    const auto kept = listing(writeBytes(folder_ / "out.pcapng", output));
    EXPECT_GT(kept.size(), 50u);
    EXPECT_LT(kept.size(), 200u);
    expectSameListing(kept, expected(input, query.tsharkDisplayFilter()), "query");
}

TEST_F(TSharkTest, DeliversEverythingWrittenBeforeTheEnd) {
    // Nothing is read until tshark has ended: its whole output still waits
    // in the pipe and comes out before the end.
    const CaptureBytes input = stream();
    TShark tshark(kTshark);
    ASSERT_EQ(tshark.start("udp"), 0);
    feed(tshark, input);
    EXPECT_EQ(tshark.processId(), -1);
    const CaptureBytes output = drain(tshark);
    EXPECT_EQ(tshark.read(nullptr, 0), -1);
    expectSameListing(listing(writeBytes(folder_ / "out.pcapng", output)), expected(input, "udp"), "udp");
}

TEST_F(TSharkTest, RefusedFilterEndsTheOutputAndLaterWritesFail) {
    const CaptureBytes input = stream();
    TShark tshark(kTshark);
    ASSERT_EQ(tshark.start("no.such.field == 1"), 0);
    const pid_t child = tshark.processId();
    // Writes fail once tshark has closed its input, which can be a moment
    // before it has ended; each write reaps it once it has.
    EXPECT_TRUE(nerivo::testing::eventually(
        [&] { return tshark.write(input.data(), 64) < 0 && tshark.processId() == -1; }, std::chrono::seconds(30)));
    EXPECT_EQ(tshark.processId(), -1);  // reaped
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_EQ(tshark.write(input.data(), input.size()), -1);
    tshark.closeInput();
    EXPECT_EQ(drain(tshark), CaptureBytes{});
    // It refused before reading a byte, and said why.
    EXPECT_FALSE(tshark.inputTaken());
    EXPECT_EQ(tshark.complaint(), "Left side of \"==\" expression must be a field or function, not no.such.field.\n"
                                  "    no.such.field == 1\n"
                                  "    ^~~~~~~~~~~~~");
}

TEST_F(TSharkTest, ReadsNothingWhileTsharkRuns) {
    TShark tshark;  // the configured one: "tshark", found on PATH
    ASSERT_EQ(tshark.start("tcp"), 0);
    uint8_t buffer[64];
    EXPECT_EQ(tshark.read(buffer, sizeof buffer), 0);
}

TEST_F(TSharkTest, FilterReachesTheProgramAsOneArgument) {
    // A stand-in that writes the arguments it got, one per line.
    const std::string program = folder_ / "fake-tshark";
    const std::string seen = folder_ / "arguments";
    writeWholeFile(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen + "'\ncat >/dev/null\n");
    ::chmod(program.c_str(), 0700);

    const std::string filter = R"(http.host == "a b" && frame contains "\\" && x == "\"" ; echo $(id) `id` '|')";
    TShark tshark(program);
    ASSERT_EQ(tshark.start(filter), 0);
    tshark.closeInput();
    EXPECT_EQ(readWholeFile(seen), "-r\n-\n-w\n-\n-Y" + filter + "\n");
}

TEST_F(TSharkTest, StoppedChildEndsEvenWhenItIgnoresSigtermOrHangsOnItsOutput) {
    // Stand-ins for a tshark that will not end by itself: one that ignores
    // SIGTERM and waits, and one that also fills its output pipe and hangs
    // writing into it, as tshark does when the download's reader is gone.
    // The first is ended by SIGKILL, the second already by its closed output.
    struct Case {
        const char* name;
        const char* program;
        bool closeOutput;
    };
    const Case cases[] = {
        {"ignores SIGTERM", "sleep 600", false},
        {"ignores SIGTERM, hangs on its output", "yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string program = folder_ / "stubborn";
        const std::string ready = folder_ / "ready";
        std::filesystem::remove(ready);
        writeWholeFile(program, "#!/bin/sh\ntrap '' TERM\n: > '" + ready + "'\nexec " + c.program + "\n");
        ::chmod(program.c_str(), 0700);
        TShark tshark(program);
        ASSERT_EQ(tshark.start("tcp"), 0);
        const pid_t child = tshark.processId();
        // SIGTERM must come after the trap, or the shell simply dies of it.
        ASSERT_TRUE(nerivo::testing::eventually([&] { return std::filesystem::exists(ready); },
                                                std::chrono::seconds(60)));
        if (c.closeOutput) {
            tshark.closeOutput();
        }
        tshark.stop();
        std::atomic<bool> ended{false};
        std::thread feeder([&] {
            tshark.closeInput();
            ended = true;
        });
        const bool endedInTime = nerivo::testing::eventually([&] { return ended.load(); }, std::chrono::seconds(60));
        if (!endedInTime) {
            ::kill(child, SIGKILL);
        }
        feeder.join();
        EXPECT_TRUE(endedInTime);
        EXPECT_EQ(tshark.processId(), -1);  // reaped
        EXPECT_NE(::kill(child, 0), 0);
    }
}

TEST_F(TSharkTest, StoppedTsharkHangingOnItsFullOutputIsKilled) {
    // tshark handles SIGTERM by finishing its write first; with nobody
    // reading its output that write never ends.
    std::vector<Frame> frames;
    for (int i = 0; i < 4000; ++i) {
        frames.push_back({"1700000000." + std::to_string(100000 + i), ethernetFrame(1000, static_cast<uint8_t>(i))});
    }
    const CaptureBytes input = download({text2pcap(folder_, "large.pcapng", frames)}, 0, ~0ull, 1 << 20);
    TShark tshark(kTshark);
    ASSERT_EQ(tshark.start("frame"), 0);
    const pid_t child = tshark.processId();
    std::atomic<bool> stopFeeding{false};
    std::atomic<bool> ended{false};
    std::thread feeder([&] {
        for (size_t at = 0; at < input.size() && !stopFeeding;) {
            const int64_t taken = tshark.write(input.data() + at, input.size() - at);
            if (taken < 0) {
                break;
            }
            if (taken == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            at += static_cast<size_t>(taken);
        }
        tshark.closeInput();
        ended = true;
    });
    const std::string waitChannel = "/proc/" + std::to_string(child) + "/wchan";
    const bool blocked = nerivo::testing::eventually(
        [&] { return readWholeFile(waitChannel) == "anon_pipe_write"; }, std::chrono::seconds(60));
    tshark.stop();
    stopFeeding = true;
    const bool endedInTime = nerivo::testing::eventually([&] { return ended.load(); }, std::chrono::seconds(60));
    if (!endedInTime) {
        ::kill(child, SIGKILL);
    }
    feeder.join();
    EXPECT_TRUE(blocked) << "tshark never blocked on its output";
    EXPECT_TRUE(endedInTime);
    EXPECT_EQ(tshark.processId(), -1);
    EXPECT_NE(::kill(child, 0), 0);
}

TEST_F(TSharkTest, StartFailsWithoutAProgramOrBeyondTheArgumentLimit) {
    TShark missing(folder_ / "no-tshark");
    EXPECT_EQ(missing.start("tcp"), -1);
    TShark tooLong(kTshark);
    EXPECT_EQ(tooLong.start("frame.len == 1 || " + std::string(1 << 20, ' ') + "tcp"), -1);
}

}  // namespace
