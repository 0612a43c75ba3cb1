// The live status on the GUI thread, offscreen, with synthetic records of an
// RJ45 device (no device library peer):
// - one status record with every curve of both charts holding its 100-period
//   window (median, 99th percentile, maximum in ms);
// - points per curve and resident memory growth after an hour and after
//   100,000 records (the charts must stay flat: about 100 points a curve);
// - one replot of a chart showing nine curves at "60min/division".
// Run: ./build/bench/manager_live_status_bench

#include "core/manager_clock.h"
#include "device/statsthread.h"
#include "manager_bench.h"
#include "manager_rig.h"
#include "ui_mainwindow.h"
#include "window/mainwindow.h"

#include <QCheckBox>
#include <QDir>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Hand-made status records go straight into a real MainWindow whose clock is replaced, and the
// benchmarks measure the time per record, the points kept per curve, the memory growth and the
// time of a replot. Rig owns the window and the record sequence: next() builds a record and moves
// the clock, feed() also shows it. fillWindows() writes points directly into the graphs, which
// spares hours of simulated records. The clock value is shared by the rigs and only moves forward.
constexpr int64_t kHandle = 1;
constexpr NerivoAPIDeviceType kRj45Type = 5;
// Per chart: 18 curves for each of the four resolutions, stored in blocks, so resolution k owns
// indices 18k to 18k + 17.
constexpr int kCurves = 72;
constexpr int kWindowPoints = 101;
// Seconds between two points of a curve, by resolution. A window of 100 periods thus spans 100 s
// at the finest and 36,000 s, ten hours, at the coarsest.
constexpr int kPeriods[] = {1, 6, 60, 360};

std::time_t benchNow = 1800000000;

// A window without devices, every chart check box ticked, fed by hand.
class Rig {
public:
    Rig() {
        ::setenv("NERIVO_CONTROL_DEVICE", QDir::temp().filePath("absent-bench.sock").toLocal8Bit().constData(), 1);
        // Clock and device path are set before the window is built, so its constructor already
        // runs with both.
        ManagerClock::set([] { return benchNow; });
        window = std::make_unique<MainWindow>();
        window->statisticsTimer()->stop();
        // No device arrives to select itself, so the selection is made by hand; it must match the
        // handle and type that next() puts in its records.
        window->currentHandle = kHandle;
        window->currentDeviceType = kRj45Type;
        ui = window->form();
        for (QCheckBox* box : ui->chartsTab->findChildren<QCheckBox*>()) {
            box->setChecked(true);
        }
    }
    // The window is destroyed explicitly first, while the replaced clock is still in place; as a
    // member it would otherwise outlive this body.
    ~Rig() {
        window.reset();
        ManagerClock::set({});
        ::unsetenv("NERIVO_CONTROL_DEVICE");
    }

    // Counters are running totals derived from count. The small remainders vary the rate without
    // letting a total fall: total_valid goes from 6078 at count 6 to 7000 at 7 and 8013 at 8.
    // Integer division makes crc_error step on every third record and total_invalid on every
    // second.
    StatsThreadInfo next() {
        StatsThreadInfo info = StatsThreadInfo::forDevice(kHandle);
        info.deviceType = kRj45Type;
        info.capabilities = NerivoAPIGetDeviceCapabilities(kRj45Type);
        info.statistics.layout = 1;
        info.statistics.tickCount = 1000 * (count + 1);
        NerivoAPIStatisticsLayout1& v1 = info.statistics.data.v1;
        v1.linkUpDuration = info.statistics.tickCount;
        for (NerivoAPIPortStatistics* port : {&v1.portA, &v1.portB}) {
            port->total_valid = 1000 * count + (count % 7) * 13;
            port->less_than_64 = 400 * count;
            port->between_64_and_1518 = 500 * count;
            port->more_than_1518 = 100 * count;
            port->crc_error = count / 3;
            port->total_invalid = count / 2;
            port->bytes = 700000 * count + (count % 11) * 1000;
            port->maximum_bytes = 125000000;
        }
        info.linkStatus.portA.speed = NerivoAPILinkSpeed_1G;
        info.linkStatus.portB.speed = NerivoAPILinkSpeed_1G;
        // Device time and wall clock advance together, 1000 ticks and one second per record. A
        // record that is built but not shown therefore leaves a gap in the sequence.
        ++count;
        ++benchNow;
        return info;
    }

    void feed(int records) {
        for (int i = 0; i < records; ++i) {
            window->showStatistics(next());
        }
    }

    // Every curve of resolution k holds its whole window of points.
    void fillWindows() {
        for (QCustomPlot* chart : {static_cast<QCustomPlot*>(ui->graphs_a), static_cast<QCustomPlot*>(ui->graphs_b)}) {
            for (int curve = 0; curve < kCurves; ++curve) {
                const int period = kPeriods[curve / 18];
                // Oldest point first, so keys ascend and each one is appended at the end of the
                // graph's sorted data. Curve 54 has a period of 360 s and gets 100 points, from
                // 36,000 s to 360 s before now.
                for (int point = kWindowPoints - 1; point >= 1; --point) {
                    chart->graph(curve)->addData(static_cast<double>(benchNow - point * period), point % 17);
                }
            }
        }
    }

    // Averages the block's 18 curves over both charts, hence the division by 36.
    double pointsPerCurve(int resolution) const {
        double total = 0;
        for (int curve = 18 * resolution; curve < 18 * (resolution + 1); ++curve) {
            total += ui->graphs_a->graph(curve)->data()->size() + ui->graphs_b->graph(curve)->data()->size();
        }
        return total / 36;
    }

    std::unique_ptr<MainWindow> window;
    Ui_MainWindow* ui = nullptr;
    uint64_t count = 0;
};

// The first two fields of statm count pages, so 1000 resident pages of 4096 bytes give 4000 KiB.
// An unreadable file gives 0.
double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024;
}

template <typename Work>
double millisecondsOf(Work work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void BM_StatusRecordWithFullCharts(benchmark::State& state) {
    Rig rig;
    rig.ui->graphs_resolution_dropdown->setCurrentIndex(static_cast<int>(state.range(0)));
    rig.feed(1);
    rig.fillWindows();
    std::vector<double> records;
    for (auto _ : state) {
        // 720 records cover two periods of the coarsest resolution. Two slow records among 720
        // show in the maximum but not in the 99th percentile, which is the sample at index 712.
        for (int i = 0; i < 720; ++i) {
            // Built outside the timed call, so only the window's work counts.
            StatsThreadInfo info = rig.next();
            records.push_back(millisecondsOf([&] { rig.window->showStatistics(info); }));
        }
    }
    manager_bench::reportLatencies(state, records);
    state.counters["points_per_curve_res0"] = rig.pointsPerCurve(0);
}
BENCHMARK(BM_StatusRecordWithFullCharts)->Arg(0)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ChartsStayFlat(benchmark::State& state) {
    for (auto _ : state) {
        Rig rig;
        // The coarsest resolution shown: replots every 360 records only.
        rig.ui->graphs_resolution_dropdown->setCurrentIndex(3);
        // The first record comes before the memory baseline, so what it allocates once is not
        // counted as growth.
        rig.feed(1);
        const double before = residentKiB();
        rig.feed(3600);
        const double afterHour = residentKiB();
        // An hour fills only the finer windows: 3600 records make about 60 points at 60 s and 10
        // at 360 s. The coarsest needs 36,000 records, so some growth after the hour is still
        // filling.
        for (int k = 0; k < 4; ++k) {
            state.counters["hour_points_res" + std::to_string(k)] = rig.pointsPerCurve(k);
        }
        rig.feed(100000 - 3600);
        const double after = residentKiB();
        for (int k = 0; k < 4; ++k) {
            state.counters["100k_points_res" + std::to_string(k)] = rig.pointsPerCurve(k);
        }
        state.counters["hour_rss_growth_KiB"] = afterHour - before;
        state.counters["100k_rss_growth_KiB"] = after - before;
        state.counters["100k_minus_hour_rss_KiB"] = after - afterHour;
    }
}
BENCHMARK(BM_ChartsStayFlat)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReplotNineCurvesAt60MinPerDivision(benchmark::State& state) {
    Rig rig;
    rig.window->resize(1280, 900);
    rig.window->show();
    rig.ui->tabWidget->setCurrentWidget(rig.ui->chartsTab);
    rig.ui->graphs_resolution_dropdown->setCurrentIndex(3);
    rig.fillWindows();
    rig.window->graphs_display();
    std::vector<double> replots;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            replots.push_back(millisecondsOf([&] { rig.ui->graphs_a->replot(); }));
        }
    }
    manager_bench::reportLatencies(state, replots);
    int visible = 0;
    // Reported so that a reader can confirm that the timed replots really drew nine curves.
    for (int curve = 0; curve < kCurves; ++curve) {
        visible += rig.ui->graphs_a->graph(curve)->visible() ? 1 : 0;
    }
    state.counters["visible_curves"] = visible;
}
BENCHMARK(BM_ReplotNineCurvesAt60MinPerDivision)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
