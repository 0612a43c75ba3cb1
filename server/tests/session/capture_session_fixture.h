#pragma once

// A capture session over the real library, a private emulator with its two
// default devices, the sentinel stand-in as the analysis program and an
// Elasticsearch stand-in; short waits, and plenty of disk space unless a
// test says otherwise. Every test ends with no analyser running and no
// device capturing.

#include "corvane_process.h"
#include "device_layer_fixture.h"
#include "peers/elastic_standin.h"
#include "peers/sentinel.h"
#include "peers/server_log.h"
#include "peers/standin_record.h"
#include "session/ambrelsession.h"
#include "session/stop_until_idle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace corvane::testing {

using namespace std::chrono_literals;

class CaptureSessionTest : public DeviceLayerTest {
protected:
    // The emulator's disk-dump requests.
    static constexpr uint32_t kDiskDumpStart = 0xCB202800;
    static constexpr uint32_t kDiskDumpStop = 0xCB202804;

    void SetUp() override {
        // Before the library's threads run; the stand-ins inherit it.
        ::setenv("SENTINEL_STANDIN_RECORD", recordFile().c_str(), 1);
        if (const char* mode = standinMode()) {
            ::setenv("SENTINEL_STANDIN_MODE", mode, 1);
        } else {
            ::unsetenv("SENTINEL_STANDIN_MODE");
        }
        DeviceLayerTest::SetUp();
        Sentinel::setWaits({100ms, 200ms, 500ms, 10s});
        AmbrelSession::setWaits({100ms, 300ms});
        AmbrelSession::setDiskSpaceProbe([](const std::string&) { return AmbrelSession::DiskSpace{100LL << 30, 1LL << 40}; });
    }

    void TearDown() override {
        emulator().control({{"cmd", "clear_faults"}});
        for (StatsThreadInfo device : StatsThread::get_devices()) {
            StatsThread::api_stop(device);
        }
        Sentinel::stop();
        EXPECT_FALSE(Sentinel::isRunning());
        Sentinel::setWaits(Sentinel::Waits{});
        AmbrelSession::setWaits(AmbrelSession::Waits{});
        AmbrelSession::setDiskSpaceProbe(nullptr);
        DeviceLayerTest::TearDown();
        ::unsetenv("SENTINEL_STANDIN_MODE");
    }

    // The stand-in's mode for the whole test (none: the plain program).
    virtual const char* standinMode() const { return nullptr; }

public:
    // A connected device as a capture request selects it.
    StatsThreadInfo selected(uint64_t handle, const std::string& friendlyName, const std::u16string& file = u"capture") {
        StatsThreadInfo record = device(handle);
        record.friendly_name = friendlyName;
        record.setCapturePath(file);
        record.dd_config.mode = 0;
        record.dd_config.cacheSize = 104857600;
        record.dd_config.loop = -1;
        record.keep_files = 1;
        return record;
    }

protected:
    // Analyser settings that reach the Elasticsearch stand-in.
    std::shared_ptr<Sentinel> settings() const {
        auto analyzer = std::make_shared<Sentinel>();
        const std::string base = elastic_.base();
        analyzer->es_host = "127.0.0.1";
        analyzer->es_port = base.substr(base.rfind(':') + 1);
        return analyzer;
    }

    // Analyser settings and devices 1 and 2, named "tap" and "tap-2".
    void selectTwoDevices(AmbrelSession& session) {
        session.setSentinel(settings());
        session.setDevices({selected(1, "tap"), selected(2, "tap-2")});
    }

    std::string recordFile() const { return folder_ / "record"; }
    std::vector<StandinRun> runs() const { return readStandinRuns(recordFile()); }
    std::string capturePath() const { return Configuration::instance().getCapturePath(); }

    bool capturing(uint64_t handle) {
        StatsThreadInfo record = device(handle);
        return StatsThread::is_device_capturing(record);
    }

    TempFolder folder_;
    ElasticStandin elastic_;
    ServerLog log_;
};

}  // namespace corvane::testing
