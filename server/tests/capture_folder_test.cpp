// Where a capture lands for hostile friendly names: always in one dated
// folder directly under the capture path, or nowhere at all.

#include "device_layer_fixture.h"
#include "today_utc.h"
#include "core/printable_text.h"
#include "core/text_encoding.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <filesystem>

using corvane::testing::decodeUtf16;
using corvane::testing::DeviceLayerTest;
using corvane::testing::eventually;

namespace {

constexpr uint32_t kSetConfigCode = 0xCB202808;
constexpr uint32_t kStartCode = 0xCB202800;
constexpr uint32_t kStatusCode = 0xCB202820;

const std::string kSmiley = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair in UTF-16

std::string repeated(const std::string& part, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

class CaptureFolderTest : public DeviceLayerTest {
protected:
    void SetUp() override {
        DeviceLayerTest::SetUp();
        // Two folders above the capture path that a name must not reach.
        outer_ = emulator().folder() + "/outer";
        capturePath_ = outer_ + "/inner/captures";
        Configuration::instance().setCapturePath(capturePath_);
    }

    // Starts device 1 with this friendly name and request file name, the way
    // the capture session does: the dated folder exists first. Answers the
    // result code and the path the device was given ("" when none).
    std::pair<uint32_t, std::string> start(const std::string& friendlyName, const std::u16string& fileName) {
        StatsThreadInfo info = device(1);
        info.friendly_name = friendlyName;
        info.setCapturePath(fileName);
        info.dd_config.cacheSize = 104857600;
        createDirectories(makeDatedFolderPath(capturePath_, friendlyName));
        emulator().mark();
        const uint32_t code = StatsThread::api_start(info);
        std::string sent;
        const auto paths = emulator().requests(kSetConfigCode);
        if (!paths.empty()) {
            std::u16string text = decodeUtf16(paths[0]["input"].get<std::string>());
            text.resize(text.find(u'\0'));
            sent = utf16ToUtf8(text);
        }
        return {code, sent};
    }

    void stop() {
        StatsThreadInfo info = device(1);
        EXPECT_EQ(StatsThread::api_stop(info), CommandSuccess);
        EXPECT_TRUE(eventually([&] { return !StatsThread::is_device_capturing(info); }));
    }

    // The name part a dated folder under the capture path keeps: the whole
    // folder path has at most 255 bytes, the date included.
    size_t nameBudget() const { return 255 - capturePath_.size() - 1 - std::string("_YYYY-MM-DD").size(); }

    std::string datedFolder(const std::string& name) const { return capturePath_ + "/" + name + "_" + todayUtc(); }

    std::string outer_;
    std::string capturePath_;
};

TEST_F(CaptureFolderTest, HostileFriendlyNames) {
    const std::string budgetSmileys = repeated(kSmiley, nameBudget() / 4);
    const struct {
        std::string name;
        std::string folder;  // "" when refused
    } cases[] = {
        {"../../esc", ""},
        {std::string("nul\0tail", 8), ""},
        {"rack/2", ""},
        {"rack\\2", ""},
        {"..", ""},
        {".", ""},
        {"", datedFolder("")},
        {"..tap. .", datedFolder("..tap. .")},
        {std::string(1000, 'n'), datedFolder(std::string(nameBudget(), 'n'))},
        {repeated(kSmiley, 100), datedFolder(budgetSmileys)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("name [" + c.name + "] of " + std::to_string(c.name.size()) + " bytes");
        const auto [code, sent] = start(c.name, u"cap");
        if (c.folder.empty()) {
            EXPECT_EQ(code, CommandError);
            EXPECT_EQ(sent, "");
            EXPECT_TRUE(emulator().requests(kStatusCode).empty());
            EXPECT_TRUE(emulator().requests(kStartCode).empty());
            // Logged whole and escaped, a NUL and what follows it included.
            EXPECT_NE(logText().find("Failed: friendly name [" + printableText(c.name) +
                                     "] of device '00:1b:4e:00:00:01' is not a folder name"),
                      std::string::npos);
        } else {
            EXPECT_EQ(code, CommandSuccess);
            EXPECT_EQ(sent, c.folder + "/cap.pcapng");
            stop();  // the device completes its file on the stop
            EXPECT_TRUE(fileExists(c.folder + "/cap.pcapng"));
        }
    }

    // The folders made for the refused names stay empty wherever they are.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outer_)) {
        if (!entry.is_directory()) {
            EXPECT_EQ(entry.path().string().rfind(capturePath_ + "/", 0), 0u) << entry.path();
            EXPECT_EQ(entry.path().filename(), "cap.pcapng");
        }
    }
}

TEST_F(CaptureFolderTest, PathCutBeforeASurrogatePairStartsAgain) {
    // The request's file name puts a pair across the copied path's limit, so a
    // copy of the started record keeps only the characters before it.
    const std::string name = repeated(kSmiley, 100);
    const std::string folder = datedFolder(repeated(kSmiley, nameBudget() / 4));
    const size_t folderUnits = utf8ToUtf16(folder).size();
    const std::string fileName = std::string(StatsThreadInfo::kMaxCopiedPath - 1 - folderUnits - 1, 'f');

    StatsThreadInfo info = device(1);
    info.friendly_name = name;
    info.setCapturePath(utf8ToUtf16(fileName + kSmiley));
    info.dd_config.cacheSize = 104857600;
    ASSERT_TRUE(createDirectories(folder));
    ASSERT_EQ(StatsThread::api_start(info), CommandSuccess);
    ASSERT_EQ(info.capturePath()[StatsThreadInfo::kMaxCopiedPath - 1], 0xD83D);  // the pair's first half
    stop();

    StatsThreadInfo copy(info);
    EXPECT_EQ(copy.capturePath(), utf8ToUtf16(folder + "/" + fileName));
    emulator().mark();
    ASSERT_EQ(StatsThread::api_start(copy), CommandSuccess);
    EXPECT_EQ(copy.capturePath(), utf8ToUtf16(folder + "/" + fileName + ".pcapng"));
    EXPECT_EQ(emulator().requests(kStartCode).size(), 1u);
    stop();
}

}  // namespace
