// A download's and a clean-up's look-up of one hour in the capture index at
// 100 k, 1 M and 10 M rows (six devices writing one-minute files; 10 M rows
// are about three years): the server's selection against the statement it ran
// before the index existed (a scan of the whole table, sorted afterwards),
// both on the same file, alternated in every iteration. Target: under 10 ms
// at 10 M rows, growing at most logarithmically; "ratio" is old / new.
//
// Each size's file is built once per run in a temporary folder: the plain
// table in one transaction through one prepared statement, then the server's
// lay-out, which adds the indexes to the file as it would to an older one.

#include "capture_index_file.h"
#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int64_t kMinute = bench::kIndexMinute;
constexpr int64_t kStart = bench::kIndexStart;
constexpr int64_t kDevices = bench::kIndexDevices;
const char* const kColumns = "file_path, source, es_index, start_ts, end_ts, n_packets";

struct Index {
    TempFolder folder;
    std::string file = folder / "ambrel-cv.db";
    int64_t rows;

    explicit Index(int64_t count) : rows(count) {
        const auto begun = std::chrono::steady_clock::now();
        bench::fillCaptureTable(file, rows);
        const auto filled = std::chrono::steady_clock::now();
        setDatabasePath(file);
        AmbrelDatabase database;
        bench::checkIndexStep(database.init() == AmbrelDatabase::Success, "lay-out");
        const auto indexed = std::chrono::steady_clock::now();
        using Seconds = std::chrono::duration<double>;
        std::fprintf(stderr, "%lld rows: table %.1f s, indexes added at start-up %.1f s\n",
                     static_cast<long long>(rows), Seconds(filled - begun).count(),
                     Seconds(indexed - filled).count());
    }
};

Index& index(int64_t rows) {
    static std::map<int64_t, std::unique_ptr<Index>> built;
    std::unique_ptr<Index>& slot = built[rows];
    if (!slot) {
        slot = std::make_unique<Index>(rows);
    }
    setDatabasePath(slot->file);
    return *slot;
}

// The statement every look-up ran before the index: "NOT INDEXED" keeps
// SQLite from the new indexes, so that the plan is the old one.
std::string oldStatement(CapturePurpose purpose) {
    return std::string("SELECT ") + kColumns + " FROM 'NerivoCapture' NOT INDEXED WHERE " +
           (purpose == CapturePurpose::Download ? "start_ts <= ? AND end_ts >= ?"
                                                : "( start_ts BETWEEN ? AND ? OR end_ts BETWEEN ? AND ? )") +
           " ORDER BY start_ts ASC;";
}

SqlValues oldValues(const CaptureQuery& query, CapturePurpose purpose) {
    const auto s = static_cast<int64_t>(query.startTs());
    const auto e = static_cast<int64_t>(query.endTs());
    return purpose == CapturePurpose::Download ? SqlValues{e, s} : SqlValues{s, e, s, e};
}

std::vector<std::string> oldSelection(const CaptureQuery& query, CapturePurpose purpose) {
    AmbrelDatabase database;
    std::vector<std::string> paths;
    database.execute(oldStatement(purpose), oldValues(query, purpose),
                     [&](int, const char* const* values, const char* const*) {
                         paths.emplace_back(values[0]);
                         return 0;
                     });
    database.close();
    return paths;
}

std::vector<std::string> newSelection(const CaptureQuery& query, CapturePurpose purpose) {
    AmbrelDatabase database;
    std::vector<std::string> paths;
    for (const CaptureRecord& record : database.selectCaptures(query, purpose).records) {
        paths.push_back(record.filePath());
    }
    database.close();
    return paths;
}

void printPlan(const std::string& title, const std::string& statement, const SqlValues& values) {
    AmbrelDatabase database;
    std::fprintf(stderr, "%s\n", title.c_str());
    database.execute("EXPLAIN QUERY PLAN " + statement, values,
                     [](int columns, const char* const* row, const char* const* names) {
                         readColumns(columns, row, names,
                                     {{"detail", [](const char* v) { std::fprintf(stderr, "  %s\n", v); }}});
                         return 0;
                     });
}

// One hour starting at a different place of the filled time each time.
CaptureQuery hour(int64_t rows, int64_t iteration) {
    const int64_t minutes = rows / kDevices;
    const int64_t at = (minutes / 7 * (iteration % 7 + 1) / 2) * kMinute + 17 * kMinute / 2;
    CaptureQuery query;
    query.setStartTs(static_cast<uint64_t>(kStart + at));
    query.setEndTs(static_cast<uint64_t>(kStart + at + 60 * kMinute));
    return query;
}

void BM_HourOfTheIndex(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const auto purpose = static_cast<CapturePurpose>(state.range(1));
    Index& built = index(rows);
    static std::map<std::pair<int64_t, int>, bool> printed;
    if (!printed[{rows, static_cast<int>(purpose)}]) {
        printed[{rows, static_cast<int>(purpose)}] = true;
        const CaptureQuery query = hour(rows, 0);
        const SqlCondition condition = captureConditions(query, purpose);
        printPlan("old plan:", oldStatement(purpose), oldValues(query, purpose));
        printPlan("new plan:", std::string("SELECT ") + kColumns + " FROM 'NerivoCapture' WHERE " + condition.where,
                  condition.values);
    }
    using Ms = std::chrono::duration<double, std::milli>;
    double oldTotal = 0;
    double newTotal = 0;
    size_t selected = 0;
    int64_t iteration = 0;
    for (auto _ : state) {
        const CaptureQuery query = hour(rows, iteration++);
        const auto t0 = std::chrono::steady_clock::now();
        const std::vector<std::string> before = oldSelection(query, purpose);
        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<std::string> after = newSelection(query, purpose);
        const auto t2 = std::chrono::steady_clock::now();
        if (before != after || after.empty()) {
            state.SkipWithError("the two selections differ");
            break;
        }
        selected = after.size();
        oldTotal += Ms(t1 - t0).count();
        newTotal += Ms(t2 - t1).count();
        state.SetIterationTime(Ms(t2 - t1).count() / 1000);
    }
    const auto n = static_cast<double>(iteration);
    state.counters["rows"] = static_cast<double>(built.rows);
    state.counters["selected"] = static_cast<double>(selected);
    state.counters["old_ms"] = oldTotal / n;
    state.counters["new_ms"] = newTotal / n;
    state.counters["ratio"] = oldTotal / newTotal;
}

void sizes(benchmark::internal::Benchmark* b) {
    const char* largest = std::getenv("CAPTURE_INDEX_LARGEST");  // e.g. 1000000 when 10 M do not fit
    const int64_t limit = largest != nullptr ? std::atoll(largest) : 10'000'000;
    for (int64_t rows : {100'000LL, 1'000'000LL, 10'000'000LL}) {
        if (rows <= limit) {
            for (int purpose : {static_cast<int>(CapturePurpose::Download), static_cast<int>(CapturePurpose::Cleanup)}) {
                b->Args({rows, purpose});
            }
        }
    }
}

BENCHMARK(BM_HourOfTheIndex)->Apply(sizes)->ArgNames({"rows", "cleanup"})->UseManualTime()->Iterations(14)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("CORVANE_LOG_FILE", "/dev/null", 1);
    Configuration::instance().logger()->setLevel(LogError);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
