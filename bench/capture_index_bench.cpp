// What a download's look-up in the capture index costs: the files of one
// hour out of a year of one-minute capture files (525,600 rows), against the
// sqlite3 program running the same statement on the same file. Target: the
// server's look-up, records and connection included, at most 1.5 times the
// program's time.

#include "capture_tools.h"
#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>

namespace {

// Fills the index once in a temporary folder, then times one selection through AmbrelDatabase and
// through the sqlite3 program. The Rig constructor has to finish before either loop: it sets the
// database path, inserts the rows and prepares the selection both as a query object and as
// statement text. Each benchmark checks the row count of its last iteration and reports an error
// if it is not 61.
constexpr int64_t kMinute = 60'000'000'000;
constexpr int64_t kYearStart = 1'546'300'800'000'000'000;  // 2019-01-01 00:00:00 UTC
constexpr int64_t kFiles = 525'600;
// The extra 8.5 minutes put both ends in the middle of a file. The window runs from minute 8.5 to
// minute 68.5 of its day and so overlaps files 8 to 68, which makes 61 and not 60.
constexpr int64_t kWindowStart = kYearStart + 200 * 24 * 60 * kMinute + 17 * kMinute / 2;
constexpr int64_t kWindowEnd = kWindowStart + 60 * kMinute;

struct Rig {
    TempFolder folder;
    std::string file = folder / "ambrel-cv.db";
    CaptureQuery query;
    std::string statement;

    Rig() {
        ::setenv("CORVANE_LOG_FILE", (folder / "server.log").c_str(), 1);
        Configuration::instance().logger()->setLevel(LogError);
        setDatabasePath(file);
        AmbrelDatabase database;
        database.init();
        // Row n starts at kYearStart + n * kMinute and ends one nanosecond before row n + 1
        // starts, so neighbours share no timestamp. The table must exist by now, which is why init
        // comes first.
        database.execute(
            "WITH RECURSIVE minute(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM minute WHERE n + 1 < ?) "
            "INSERT INTO NerivoCapture (file_path, source, es_index, start_ts, end_ts, n_packets) "
            "SELECT '/captures/nerivo_0/capture_' || n || '.pcapng', 'eth0', 'ambrel-traffic', ? + n * ?, "
            "? + n * ? + ? - 1, 1000 + n % 97 FROM minute;",
            {kFiles, kYearStart, kMinute, kYearStart, kMinute, kMinute});
        database.close();

        query.setStartTs(kWindowStart);
        query.setEndTs(kWindowEnd);
        // The server's statement with its values written in.
        const SqlCondition condition = captureConditions(query, CapturePurpose::Download);
        std::string where;
        size_t next = 0;
        // Placeholders take the values in order: "a <= ? AND b >= ?" with 5 and 3 becomes "a <= 5
        // AND b >= 3". Text values are put in quotes.
        for (char c : condition.where) {
            if (c == '?') {
                where += std::visit(
                    [](const auto& value) {
                        // The choice is made at compile time because std::to_string does not
                        // accept a string.
                        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                            return "'" + value + "'";
                        } else {
                            return std::to_string(value);
                        }
                    },
                    condition.values.at(next++));
            } else {
                where += c;
            }
        }
        statement = "SELECT file_path, source, es_index, start_ts, end_ts, n_packets FROM 'NerivoCapture' WHERE " +
                    where + ";";
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

void BM_SelectCapturesOfOneHour(benchmark::State& state) {
    Rig& r = rig();
    size_t records = 0;
    for (auto _ : state) {
        // Opened and closed in every iteration, as the sqlite3 program also has to open the file
        // on each run.
        AmbrelDatabase database;
        const CaptureSelection selection = database.selectCaptures(r.query, CapturePurpose::Download);
        database.close();
        records = selection.records.size();
        benchmark::DoNotOptimize(records);
    }
    if (records != 61) {
        state.SkipWithError("the window does not hold the 61 files that overlap it");
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_SelectCapturesOfOneHour)->Unit(benchmark::kMillisecond);

void BM_Sqlite3ProgramSameStatement(benchmark::State& state) {
    Rig& r = rig();
    size_t lines = 0;
    for (auto _ : state) {
        const auto result = nerivo::testing::runTool({"sqlite3", r.file, r.statement});
        // The program prints one line per row, so newlines count the records.
        lines = static_cast<size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
        benchmark::DoNotOptimize(lines);
    }
    if (lines != 61) {
        state.SkipWithError("sqlite3 did not list the 61 files");
    }
    state.counters["records"] = static_cast<double>(lines);
}
BENCHMARK(BM_Sqlite3ProgramSameStatement)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
