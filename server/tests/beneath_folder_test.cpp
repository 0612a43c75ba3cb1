// Files reached only below a folder held open: no link and no ".." is
// followed, by openat2 and by the walk that stands in for it, also while
// another thread swaps a folder for a link.

#include "platform/beneath_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using nerivo::platform::BeneathFolder;

// true: every open walks name by name, as on a kernel without openat2.
class BeneathFolderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        BeneathFolder::forceWalk(GetParam());
        fs::create_directories(inside("sub/deeper"));
        fs::create_directories(outside());
        writeWholeFile(inside("sub/deeper/file.pcap"), "inside");
        writeWholeFile(outside() + "/victim.pcap", "outside");
        fs::create_symlink(outside() + "/victim.pcap", inside("file-link.pcap"));
        fs::create_symlink(outside(), inside("folder-link"));
        fs::create_symlink("sub", inside("inner-link"));
    }
    void TearDown() override { BeneathFolder::forceWalk(false); }

    std::string inside(const std::string& name = "") const { return folder_ / ("root/" + name); }
    std::string outside() const { return folder_ / "outside"; }

    TempFolder folder_;
};

TEST_P(BeneathFolderTest, OpensOnlyWithoutLinksOrClimbing) {
    const BeneathFolder root(inside());
    ASSERT_TRUE(root.valid());
    struct Case {
        const char* name;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {"sub/deeper/file.pcap", 0},
        {"./sub//deeper/./file.pcap", 0},
        {"sub/deeper", 0},
        {"file-link.pcap", ELOOP},
        {"folder-link/victim.pcap", ELOOP},
        {"inner-link/deeper/file.pcap", ELOOP},
        {"sub/../sub/deeper/file.pcap", EXDEV},
        {"../outside/victim.pcap", EXDEV},
        {"/etc/hostname", EXDEV},
        {"sub/none.pcap", ENOENT},
        {"sub/deeper/file.pcap/more", ENOTDIR},
        {"", ENOENT},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        errno = 0;
        const nerivo::platform::UniqueFd file = root.open(test.name, O_RDONLY);
        EXPECT_EQ(file.valid(), test.error == 0);
        if (test.error != 0) {
            EXPECT_EQ(errno, test.error);
        }
        // O_PATH would hand out the link itself.
        errno = 0;
        const nerivo::platform::UniqueFd path = root.open(test.name, O_PATH);
        EXPECT_EQ(path.valid(), test.error == 0);
        if (test.error != 0) {
            EXPECT_EQ(errno, test.error);
        }
    }
}

TEST_P(BeneathFolderTest, CreatesAndRemovesOnlyBelowTheFolder) {
    const BeneathFolder root(inside());
    {
        const nerivo::platform::UniqueFd made = root.open("sub/new.pcap", O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_TRUE(made.valid());
    }
    EXPECT_TRUE(fs::is_regular_file(inside("sub/new.pcap")));
    // A link at the new name is not written through.
    EXPECT_FALSE(root.open("file-link.pcap", O_WRONLY | O_CREAT | O_TRUNC, 0600).valid());
    EXPECT_FALSE(root.open("folder-link/made.pcap", O_WRONLY | O_CREAT, 0600).valid());
    EXPECT_FALSE(fs::exists(outside() + "/made.pcap"));

    EXPECT_EQ(root.unlink("sub/new.pcap"), 0);
    EXPECT_FALSE(fs::exists(inside("sub/new.pcap")));
    EXPECT_EQ(root.unlink("folder-link/victim.pcap"), ELOOP);
    EXPECT_EQ(root.unlink("../outside/victim.pcap"), EXDEV);
    EXPECT_EQ(root.unlink("sub/deeper"), EISDIR);
    EXPECT_EQ(root.unlink("sub/none.pcap"), ENOENT);
    // A link itself goes, never what it names.
    EXPECT_EQ(root.unlink("file-link.pcap"), 0);
    EXPECT_FALSE(fs::is_symlink(inside("file-link.pcap")));
    EXPECT_EQ(readWholeFile(outside() + "/victim.pcap"), "outside");
}

TEST_P(BeneathFolderTest, FolderSwappedForALinkNeverLeadsOutside) {
    // The folder keeps turning into a link to the outside and back while
    // its file is removed again and again by name.
    const std::string swapped = inside("sub");
    const std::string parked = inside("sub.real");
    fs::create_directories(outside() + "/deeper");
    writeWholeFile(outside() + "/deeper/file.pcap", "outside");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            ::rename(swapped.c_str(), parked.c_str());
            writeWholeFile(parked + "/deeper/file.pcap", "inside");
            ::symlink(outside().c_str(), swapped.c_str());
            ::unlink(swapped.c_str());
            ::rename(parked.c_str(), swapped.c_str());
        }
    });
    const BeneathFolder root(inside());
    int removed = 0;
    for (int i = 0; i < 20000; ++i) {
        removed += root.unlink("sub/deeper/file.pcap") == 0 ? 1 : 0;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(readWholeFile(outside() + "/deeper/file.pcap"), "outside");
    RecordProperty("removed_inside", removed);
}

INSTANTIATE_TEST_SUITE_P(KernelAndWalk, BeneathFolderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Walk" : "Kernel"; });

}  // namespace
