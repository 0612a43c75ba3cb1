// The firmware catalogue over real "firmware.xml" files in a private folder:
// what is stored, how versions are read, and what each failure logs.

#include "core/configuration.h"
#include "firmware/firmwarestash.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

::testing::AssertionResult contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "\"" << part << "\" is not in:\n" << text;
}

// The stash is a member, so every test starts with an empty one, while the firmware folder is a
// setting shared by the whole process and has to be put back by hand.
class FirmwareStashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before it is overwritten: without the saved value, later tests in this process
        // would keep pointing at this test's private folder.
        savedFolder_ = Configuration::instance().getFirmwareFolder();
        Configuration::instance().setFirmwareFolder(folder_.path());
    }
    void TearDown() override { Configuration::instance().setFirmwareFolder(savedFolder_); }

    void writeCatalogue(const std::string& xml) { writeWholeFile(folder_ / "firmware.xml", xml); }

    // Loads into the stash and answers what it logged.
    std::string loadLogging(bool expectedResult) {
        ::testing::internal::CaptureStdout();
        // The load is the only thing run while stdout is captured, so the returned text holds
        // nothing but what the stash logged.
        const bool loaded = stash_.load();
        const std::string log = ::testing::internal::GetCapturedStdout();
        // Checked after the capture has ended, because a failure printed during it would land in
        // the captured log instead of the test output.
        EXPECT_EQ(loaded, expectedResult) << log;
        return log;
    }

    // Copies the keys through an ordered map, so the result is ascending whatever order the stash
    // iterates in and can be compared with a literal list. On the way it checks the stash's rule
    // that each key equals the type held in its entry.
    std::vector<int32_t> storedTypes() const {
        std::map<int32_t, bool> sorted;
        for (const auto& entry : stash_.entries) {
            EXPECT_EQ(entry.first, entry.second.type);
            sorted[entry.first] = true;
        }
        std::vector<int32_t> types;
        for (const auto& [type, unused] : sorted) {
            types.push_back(type);
        }
        return types;
    }

    TempFolder folder_;
    FirmwareStash stash_;

private:
    std::string savedFolder_;
};

TEST_F(FirmwareStashTest, ReadsEntriesPerTypeFromElementsOnly) {
    writeCatalogue(R"(<?xml version="1.0"?>
<devices>
  <device name="attribute is ignored">
    <name>K image</name><file>image.bin</file><swversion>1.2.3.4</swversion>
    <hwversion>3</hwversion><hwversion>9</hwversion>
    <type>3</type><type>4</type>
  </device>
  <device><name>No type</name><file>none.bin</file></device>
  <device><name>Old K+</name><file>old.bin</file><type>5</type></device>
  <device><name><![CDATA[New <K+>]]></name><file>new.bin</file><swversion>2.0.1.7</swversion><type>5</type></device>
  <device><NAME>upper case</NAME><type>not a number</type></device>
</devices>)");
    loadLogging(true);

    // The first device has two type elements and so yields two entries, 3 and 4. Both devices of
    // type 5 share one entry, and a missing or unreadable type counts as 0.
    EXPECT_EQ(storedTypes(), (std::vector<int32_t>{0, 3, 4, 5}));
    for (int32_t type : {3, 4}) {
        const FirmwareInfo& info = stash_.entries.at(type);
        EXPECT_EQ(info.name, "K image");
        EXPECT_EQ(info.file, folder_ / "image.bin");
        EXPECT_EQ(info.swversion, (std::array<uint8_t, 4>{1, 2, 3, 4}));
        // Of the two hwversion elements, 3 and then 9, just the first is kept.
        EXPECT_EQ(info.hwversions, std::vector<uint32_t>{3});
    }
    // Two devices name type 5, and the later one in the document wins. Its name is CDATA, so the
    // angle brackets arrive as plain text.
    const FirmwareInfo& later = stash_.entries.at(5);
    EXPECT_EQ(later.name, "New <K+>");
    EXPECT_EQ(later.file, folder_ / "new.bin");
    EXPECT_EQ(later.swversion, (std::array<uint8_t, 4>{2, 0, 1, 7}));
    // A device without hwversion gets a list holding a single 0, not an empty list.
    EXPECT_EQ(later.hwversions, std::vector<uint32_t>{0});

    const FirmwareInfo& typeless = stash_.entries.at(0);
    // "No type" and the upper-case device both land on type 0, and the later one replaces the
    // earlier. Element names are case-sensitive, so NAME is not read as a name and the text stays
    // empty.
    EXPECT_EQ(typeless.name, "");
    // Without a file element the path is the folder, a slash and an empty file name.
    EXPECT_EQ(typeless.file, folder_.path() + "/");
}

TEST_F(FirmwareStashTest, SoftwareVersionTexts) {
    const struct {
        const char* element;
        std::array<uint8_t, 4> version;
    } cases[] = {
        {"<swversion>1.2.3.4</swversion>", {1, 2, 3, 4}},
        {"<swversion>1.2</swversion>", {1, 2, 2, 2}},
        {"<swversion>7</swversion>", {7, 7, 7, 7}},
        {"<swversion>1.2.3.4.5</swversion>", {1, 2, 3, 4}},
        {"<swversion>300.1.1.1</swversion>", {44, 1, 1, 1}},
        {"<swversion> 5.-1.x.9z</swversion>", {5, 255, 0, 9}},
        {"<swversion></swversion>", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        writeCatalogue(std::string("<devices><device><type>3</type>") + c.element + "</device></devices>");
        loadLogging(true);
        // The same stash is reloaded for each case, so this also relies on a reload replacing the
        // entry for type 3.
        EXPECT_EQ(stash_.entries.at(3).swversion, c.version);
    }
}

TEST_F(FirmwareStashTest, EntriesOutsideTheFolderOrTypeRangeAreSkipped) {
    writeCatalogue(R"(<devices>
  <device><name>Wide</name><file>wide.bin</file>
    <type>4294967301</type><type>-1</type><type>99999999999999999999</type><type>7</type><type>4294967295</type>
  </device>
  <device><name>Shadow</name><file>../../../etc/shadow</file><type>3</type></device>
  <device><name>Nested</name><file>sub/image.bin</file><type>8</type></device>
  <device><name>Back</name><file>sub\image.bin</file><type>9</type></device>
  <device><name>Up</name><file>..</file><type>10</type></device>
  <device><name>Plain</name><file>plain.bin</file><type>5</type></device>
</devices>)");
    const std::string log = loadLogging(true);

    // Bad types are skipped one by one, so "Wide" still gets 7. The text 4294967295 is accepted
    // and stored as -1, its 32-bit pattern read as signed, whereas the text "-1" is refused. A bad
    // file name drops the whole device, hence no 3, 8, 9 or 10.
    EXPECT_EQ(storedTypes(), (std::vector<int32_t>{-1, 5, 7}));
    EXPECT_EQ(stash_.entries.at(7).file, folder_ / "wide.bin");
    // 4294967301 is 2^32 + 5 and would become 5 if cut to 32 bits; type 5 must belong to "Plain"
    // alone.
    EXPECT_EQ(stash_.entries.at(5).file, folder_ / "plain.bin");
    for (const char* type : {"4294967301", "-1", "99999999999999999999"}) {
        EXPECT_TRUE(contains(log, std::string("Skipping firmware [Wide] for type [") + type + "]: not a device type"));
    }
    EXPECT_TRUE(contains(log, "Skipping firmware [Shadow]: file [../../../etc/shadow] is not in the firmware folder"));
    EXPECT_TRUE(contains(log, "Skipping firmware [Nested]: file [sub/image.bin] is not in the firmware folder"));
    EXPECT_TRUE(contains(log, "Skipping firmware [Back]: file [sub\\image.bin] is not in the firmware folder"));
    EXPECT_TRUE(contains(log, "Skipping firmware [Up]: file [..] is not in the firmware folder"));
}

TEST_F(FirmwareStashTest, WrongRootLoadsNothing) {
    writeCatalogue("<catalogue><device><name>x</name><type>3</type></device></catalogue>");
    // The XML itself is well formed, so the load succeeds although no device is taken from it.
    loadLogging(true);
    EXPECT_TRUE(stash_.entries.empty());
}

TEST_F(FirmwareStashTest, MissingFileIsLoggedAndStoresNothing) {
    // No catalogue is written here, so the private folder has no file to open.
    const std::string log = loadLogging(false);
    EXPECT_TRUE(contains(log, "Could not open Firwmare.xml at: " + folder_ / "firmware.xml"));
    EXPECT_TRUE(stash_.entries.empty());
}

TEST_F(FirmwareStashTest, UnparsableFileIsLoggedAndKeepsEarlierEntries) {
    writeCatalogue("<devices><device><name>K</name><type>3</type></device></devices>");
    // Gives the stash an entry that the failing load below could lose.
    loadLogging(true);

    writeCatalogue("<devices><device><name>K</nam></device></devices>");
    const std::string log = loadLogging(false);
    EXPECT_TRUE(contains(log, "XML [" + folder_ / "firmware.xml" + "] parsed with errors"));
    EXPECT_TRUE(contains(log, "XML Error Description: Start-end tags mismatch"));
    // Counted from zero: 9 for the devices tag, 8 for device, 6 for name, 1 for "K" and 2 for the
    // "</" make 26.
    EXPECT_TRUE(contains(log, "XML Error Offset: 26"));  // where "nam>" begins
    EXPECT_EQ(storedTypes(), std::vector<int32_t>{3});
}

TEST_F(FirmwareStashTest, ReloadAddsAndReplacesButNeverRemoves) {
    writeCatalogue("<devices><device><name>first</name><type>3</type><type>4</type></device></devices>");
    loadLogging(true);
    writeCatalogue("<devices><device><name>second</name><type>4</type><type>6</type></device></devices>");
    loadLogging(true);

    // Type 3 is only in the first catalogue and survives, 4 is in both and is replaced, 6 is only
    // in the second and is added.
    EXPECT_EQ(storedTypes(), (std::vector<int32_t>{3, 4, 6}));
    EXPECT_EQ(stash_.entries.at(3).name, "first");
    EXPECT_EQ(stash_.entries.at(4).name, "second");
}

}  // namespace
