#pragma once

// The analysis program as the sentinel stand-in, recording into a private
// file; the waits of start and stop shortened unless a test says otherwise.
// Every test ends with no analyser running and no child left unreaped.

#include "peers/sentinel.h"
#include "server_log.h"
#include "session/analyzer_command_context.h"
#include "standin_record.h"
#include "eventually.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace corvane::testing {

using namespace std::chrono_literals;
using nerivo::testing::eventually;

class AnalyzerTest : public ::testing::Test {
protected:
    static constexpr const char* kServerAddress = "192.0.2.10:8081";

    void SetUp() override {
        ::setenv("SENTINEL_STANDIN_RECORD", recordFile().c_str(), 1);
        ::unsetenv("SENTINEL_STANDIN_MODE");
        Sentinel::setWaits(shortWaits());
    }

    void TearDown() override {
        Sentinel::setWaits(shortWaits());
        Sentinel::stop();
        Sentinel::setWaits(Sentinel::Waits{});
        EXPECT_FALSE(Sentinel::isRunning());
        EXPECT_TRUE(zombieChildren().empty());
    }

    // A test that needs the stand-in to end by itself after STOP gives it
    // the full waits.
    static Sentinel::Waits shortWaits() { return {100ms, 200ms, 500ms, 10s}; }

    AnalyzerCommandContext context() const { return {SENTINEL_STANDIN_PATH, kServerAddress, folder_ / "captures"}; }
    std::string recordFile() const { return folder_ / "record"; }
    std::vector<StandinRun> runs() const { return readStandinRuns(recordFile()); }
    // Waits until the first run has written the event (or ended so).
    bool firstRunRecorded(const std::string& event) const {
        return eventually(
            [&] {
                auto all = runs();
                return !all.empty() && (all[0].has(event) || all[0].end == event);
            },
            20s);
    }

    TempFolder folder_;
    ServerLog log_;
};

}  // namespace corvane::testing
