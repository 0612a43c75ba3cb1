#pragma once

// The server on loopback with its capture folders in a private tree, and
// the helpers to reach the capture-index routes: query texts, capture files
// on disk, rows read straight from the index.

#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "server_on_loopback.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

// "?name=value&..." with each text escaped for a URL.
inline std::string queryOf(const std::vector<std::pair<std::string, std::string>>& arguments) {
    std::string query;
    for (const auto& [name, value] : arguments) {
        char* escaped = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        query += (query.empty() ? "?" : "&") + name + "=" + escaped;
        curl_free(escaped);
    }
    return query;
}

class CaptureRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folders exist and are configured before the server starts, as
        // the server holds them from its start on.
        server_ = std::make_unique<ServerOnLoopback>([this](const std::string& folder) {
            root_ = folder + "/Ambrel";
            Configuration& configuration = Configuration::instance();
            configuration.setCapturesRoot(root_);
            configuration.setCapturePath(root_ + "/captures");
            configuration.setAnalyzedCapturePath(root_ + "/analyzed_captures");
            EXPECT_TRUE(createDirectories(root_ + "/captures"));
            EXPECT_TRUE(createDirectories(root_ + "/analyzed_captures"));
        });
    }
    void TearDown() override { server_.reset(); }

    // A file of a few bytes; its path.
    static std::string writeFile(const std::string& path, const std::string& content = "pcap") {
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::vector<CaptureRecord> indexRows() {
        AmbrelDatabase database;
        return database.selectCaptures(CaptureQuery(), CapturePurpose::Cleanup).records;
    }
    static void indexFile(const std::string& path, uint64_t start, uint64_t end, const std::string& source = "eth0",
                          const std::string& esIndex = "ambrel") {
        AmbrelDatabase database;
        ASSERT_EQ(database.insertCapture(CaptureRecord(path, source, esIndex, start, end, 10)), 0u);
    }

    std::unique_ptr<ServerOnLoopback> server_;
    std::string root_;
};

}  // namespace corvane::testing
