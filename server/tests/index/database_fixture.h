#pragma once

// A capture index database in a private folder: every AmbrelDatabase the
// test (or the code under test) opens uses this file. Logging goes to
// standard output at the debug level, where a test can read it back.

#include "core/configuration.h"
#include "index/ambreldatabase.h"
#include "index/database_settings.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace corvane::testing {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        Configuration::instance().logger()->setLevel(LogDebug);
        setDatabasePath(databaseFile());
    }

    void TearDown() override {
        setDatabasePath(kDefaultDatabasePath);
        setDatabaseBusyTimeout(std::chrono::seconds(5));
    }

    std::string databaseFile() const { return folder_ / "ambrel-cv.db"; }

    // Lays out the schema as start-up does, on a connection of its own (the
    // only one with foreign keys enforced), and opens another as a handler
    // would.
    std::unique_ptr<AmbrelDatabase> laidOut() {
        AmbrelDatabase schema;
        EXPECT_EQ(schema.init(), 0u);
        schema.close();
        return std::make_unique<AmbrelDatabase>();
    }

    // What work() logged.
    static std::string logOf(const std::function<void()>& work) {
        ::testing::internal::CaptureStdout();
        work();
        return ::testing::internal::GetCapturedStdout();
    }

    static size_t count(const std::string& text, const std::string& part) {
        size_t found = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
            ++found;
        }
        return found;
    }

    TempFolder folder_;
};

inline ::testing::AssertionResult contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

}  // namespace corvane::testing
