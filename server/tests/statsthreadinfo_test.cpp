// The device record's copy and move rules: the capture path is the record's
// own, and the "start failed" flag never travels.

#include "devices/statsthreadinfo.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Checks how a device record behaves when it is copied, assigned and moved. This helper builds a
// record in which every tested member differs from its default, with a capture path of any length,
// so a member left behind shows up at once. The tests then compare contents, and for the path also
// the raw pointer, because equal text alone would not show which record owns the buffer. A newly
// constructed record starts with the flag at 0, while an assigned one keeps its own.
StatsThreadInfo recordWithPath(size_t pathLength) {
    StatsThreadInfo info;
    info.handle = 7;
    info.friendly_name = "tap";
    info.mac[5] = 0x42;
    info.update_start_failed = 1;
    info.setCapturePath(std::u16string(pathLength, u'p'));
    return info;
}

TEST(StatsThreadInfo, DefaultIsZeroWithoutPath) {
    StatsThreadInfo info;
    EXPECT_EQ(info.handle, 0u);
    EXPECT_FALSE(info.hasCapturePath());
    EXPECT_EQ(info.dd_config.capturePath, nullptr);
    EXPECT_TRUE(info.friendly_name.empty());
    EXPECT_EQ(info.features.TimeInitSource, 0);
}

TEST(StatsThreadInfo, CopyCutsThePathAndOwnsIt) {
    StatsThreadInfo source = recordWithPath(300);
    StatsThreadInfo copy(source);
    EXPECT_EQ(copy.capturePath(), std::u16string(260, u'p'));
    EXPECT_NE(copy.dd_config.capturePath, source.dd_config.capturePath);
    EXPECT_EQ(copy.friendly_name, "tap");
    EXPECT_EQ(copy.mac[5], 0x42);
    EXPECT_EQ(copy.update_start_failed, 0);

    StatsThreadInfo noPath;
    noPath.handle = 3;
    StatsThreadInfo copyOfNoPath(noPath);
    EXPECT_FALSE(copyOfNoPath.hasCapturePath());
}

// The limit is 260 UTF-16 units and the emoji takes two. After 259 letters it would fill units 260
// and 261, so the copy stops at 259 rather than keep half of it. After 258 letters it ends exactly
// at 260 and stays whole.
TEST(StatsThreadInfo, CopyNeverCutsASurrogatePairInHalf) {
    const std::u16string pair = u"\U0001F600";
    const struct {
        std::u16string path;
        std::u16string copied;
    } cases[] = {
        {std::u16string(259, u'p') + pair, std::u16string(259, u'p')},
        {std::u16string(258, u'p') + pair + u"x", std::u16string(258, u'p') + pair},
        {std::u16string(258, u'p') + pair, std::u16string(258, u'p') + pair},
    };
    for (const auto& c : cases) {
        StatsThreadInfo source;
        source.setCapturePath(c.path);
        StatsThreadInfo copy(source);
        EXPECT_EQ(copy.capturePath(), c.copied) << c.path.size();
        copy = source;
        EXPECT_EQ(copy.capturePath(), c.copied) << c.path.size();
    }
}

TEST(StatsThreadInfo, AssignmentKeepsTheTargetsOwnFlag) {
    StatsThreadInfo target = recordWithPath(10);
    StatsThreadInfo source = recordWithPath(20);
    source.update_start_failed = 0;
    target = source;
    EXPECT_EQ(target.update_start_failed, 1);
    EXPECT_EQ(target.capturePath().size(), 20u);
    EXPECT_NE(target.dd_config.capturePath, source.dd_config.capturePath);
    for (int i = 0; i < 5; ++i) {
        target = source;  // one allocation per record: checked by the sanitizer builds
    }
    StatsThreadInfo withoutPath;
    target = withoutPath;
    EXPECT_FALSE(target.hasCapturePath());
}

TEST(StatsThreadInfo, MoveLeavesTheSourceEmpty) {
    StatsThreadInfo source = recordWithPath(30);
    // Taken before the move, which clears the source's pointer. Finding the same address in the
    // new record proves that the buffer was handed over, not copied.
    const NerivoAPIWideChar* path = source.dd_config.capturePath;
    StatsThreadInfo moved(std::move(source));
    EXPECT_EQ(moved.dd_config.capturePath, path);
    EXPECT_EQ(moved.handle, 7u);
    EXPECT_EQ(moved.update_start_failed, 0);
    EXPECT_EQ(source.handle, 0u);
    EXPECT_TRUE(source.friendly_name.empty());
    EXPECT_FALSE(source.hasCapturePath());

    StatsThreadInfo target = recordWithPath(5);
    target.update_start_failed = 1;
    StatsThreadInfo other = recordWithPath(8);
    other.handle = 9;
    // Move assignment exchanges the plain members, so the source ends with handle 7, but the
    // target's old path is dropped and not handed back.
    target = std::move(other);
    EXPECT_EQ(target.handle, 9u);
    EXPECT_EQ(target.capturePath().size(), 8u);
    EXPECT_EQ(target.update_start_failed, 1);
    EXPECT_EQ(other.handle, 7u);  // the target's former members
    EXPECT_FALSE(other.hasCapturePath());
}

}  // namespace
