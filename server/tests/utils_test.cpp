// The shared helpers with their exact texts and results, on real files and
// folders in a private temporary folder.

#include "today_utc.h"
#include "core/utils.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <stdexcept>

namespace {

// Points HOME at a private folder for one test.
class HomeFolder {
public:
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
    // flag keeps an unset HOME apart from an empty one, as both leave an empty saved text.
    explicit HomeFolder(const std::string& path) {
        const char* saved = std::getenv("HOME");
        hadHome_ = saved != nullptr;
        saved_ = saved ? saved : "";
        ::setenv("HOME", path.c_str(), 1);
    }
    // Puts back the value found at construction, or removes HOME if there was none. Nested objects
    // are destroyed in reverse order, so each restores what the one before it had set.
    ~HomeFolder() { hadHome_ ? ::setenv("HOME", saved_.c_str(), 1) : ::unsetenv("HOME"); }

private:
    bool hadHome_;
    std::string saved_;
};

// Absolute paths stay as they are, backslashes included. In relative ones backslashes become
// slashes and the HOME text is taken out wherever it stands: "x" + home + "/y" shrinks to "x/y"
// before HOME is put in front. A leading backslash does not make a path absolute, hence the double
// slash in that case.
TEST(ToAbsolutePath, AbsoluteStaysAndRelativeGoesUnderHome) {
    TempFolder folder;
    const std::string home = folder / "home";
    HomeFolder useHome(home);
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/x", "/x"},
        {"/data/caps\\a", "/data/caps\\a"},
        {"captures\\a", home + "/captures/a"},
        {"captures/a", home + "/captures/a"},
        {"\\Documents\\Ambrel", home + "//Documents/Ambrel"},
        {"x" + home + "/y", home + "/x/y"},
        {"", home + "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toAbsolutePath(c.path), c.expected) << c.path;
    }
    // A path is only named, no folder made.
    EXPECT_FALSE(isDirectory(home));

    // A HOME that ends in a slash must not gain a second one.
    HomeFolder withSlash(home + "/");
    EXPECT_EQ(toAbsolutePath("a"), home + "/a");
}

// Both kinds of slash separate. Without a separator dirName gives the whole text back, not "." or
// an empty text, and a trailing separator leaves an empty base name.
TEST(PathTexts, BaseNameDirNameAndExtensions) {
    struct Case {
        std::string path;
        std::string base;
        std::string dir;
    };
    const Case cases[] = {
        {"file.db", "file.db", "file.db"},
        {"C:\\x/y.db", "y.db", "C:\\x"},
        {"/var/lib/a.db", "a.db", "/var/lib"},
        {"dir\\", "", "dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(baseName(c.path), c.base) << c.path;
        EXPECT_EQ(dirName(c.path), c.dir) << c.path;
    }
    for (const char* name : {"a.pcapng", "b.cap", "c.pcap", "/x/.pcap"}) {
        EXPECT_TRUE(hasCaptureFileExtension(name)) << name;
    }
    // Matching is case-sensitive, needs the dot and looks at the very end of the name.
    for (const char* name : {"c.PCAP", "d.pcap.gz", "pcap", "e.capx", ""}) {
        EXPECT_FALSE(hasCaptureFileExtension(name)) << name;
    }
    EXPECT_TRUE(endsWith("abc", ""));
    EXPECT_TRUE(endsWith("abc", "bc"));
    // A suffix longer than the text has to give false and not a position before its start.
    EXPECT_FALSE(endsWith("bc", "abc"));
}

TEST(Files, ExistenceSizeAndFolders) {
    TempFolder folder;
    const std::string big = folder / "big.pcap";
    {
        int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // 3 GiB is more than a signed 32-bit number can hold (2147483647), so a size narrowed on
        // the way would show.
        ASSERT_EQ(::ftruncate(fd, 3221225472LL), 0);  // sparse: takes no disk space
        ::close(fd);
    }
    EXPECT_EQ(getFileSize(big), 3221225472LL);
    EXPECT_EQ(getFileSize(folder / "missing"), -1);
    EXPECT_EQ(getFileSize(""), -1);

    EXPECT_TRUE(fileExists(big));
    EXPECT_FALSE(fileExists(folder.path()));
    EXPECT_FALSE(fileExists(folder / "missing"));

    const std::string nested = folder / "a/b/c";
    EXPECT_TRUE(createDirectories(nested));
    EXPECT_TRUE(createDirectories(nested));  // already there
    EXPECT_TRUE(isDirectory(nested));
    EXPECT_FALSE(isDirectory(big));
    EXPECT_FALSE(isDirectory(""));
    EXPECT_FALSE(createDirectories(big + "/sub"));
    // An existing path counts as success when it is a folder; a regular file there is a failure.
    EXPECT_FALSE(createDirectories(big));
    EXPECT_FALSE(createDirectories(""));
}

TEST(MakeDatedFolderPath, NameIsTakenLiterallyAndTheDateKept) {
    // An underscore and ten date characters, 11 bytes, which the length sums below rely on.
    const std::string date = "_" + todayUtc();
    EXPECT_EQ(makeDatedFolderPath("/caps", "Lab TAP"), "/caps/Lab TAP" + date);
    EXPECT_EQ(makeDatedFolderPath("/caps", ""), "/caps/" + date);
    // '%' sequences from a request stay text and add no '/'.
    EXPECT_EQ(makeDatedFolderPath("/caps", "x%Y%m%d%n%%"), "/caps/x%Y%m%d%n%%" + date);

    std::string longName(300, 'n');
    std::string path = makeDatedFolderPath("/caps", longName);
    EXPECT_EQ(path.size(), 255u);
    // The path is limited to 255 bytes and the name gives way, not the date: 6 bytes of "/caps/",
    // 238 of the name and 11 of the date.
    EXPECT_EQ(path, "/caps/" + std::string(255 - 6 - date.size(), 'n') + date);

    // A cut never splits a character: "é" is two bytes.
    std::string accents;
    for (int i = 0; i < 150; ++i) {
        accents += "\xC3\xA9";
    }
    path = makeDatedFolderPath("/c", accents);
    // "/c/" and the date leave 241 bytes, an odd number, so a plain cut would split a two-byte
    // character. The path may therefore end up shorter than the limit.
    EXPECT_LE(path.size(), 255u);
    EXPECT_EQ(path.substr(path.size() - date.size()), date);
    std::string name = path.substr(3, path.size() - 3 - date.size());
    EXPECT_EQ(name.size() % 2, 0u);
    EXPECT_EQ(name, accents.substr(0, name.size()));

    // A folder that is too long by itself is cut to 255 bytes, with no room left for name or date.
    const std::string longFolder = "/" + std::string(300, 'f');
    EXPECT_EQ(makeDatedFolderPath(longFolder, "x"), longFolder.substr(0, 255));
}

TEST(DiskSpace, JsonTexts) {
    TempFolder folder;
    const std::string made = folder / "new/captures";
    // Asking for the space creates the folder, nested levels included, as the next check shows.
    std::string json = diskSpaceToJson(made, "GB");
    EXPECT_TRUE(isDirectory(made));
    EXPECT_TRUE(std::regex_match(json, std::regex(R"(\{"total_space":"\d+","available_space":"\d+","unit":"GB"\})")))
        << json;

    // The match keeps iterators into the searched string, so that string needs a name and must
    // live until the comparison below.
    std::smatch kilo;
    std::string kiloJson = diskSpaceToJson(made, "KB");
    // The raw string has its own delimiter because the pattern contains )" after the digits, which
    // would end a plain one.
    ASSERT_TRUE(std::regex_match(kiloJson, kilo, std::regex(R"re(\{"total_space":"(\d+)","available_space":"\d+","unit":"KB"\})re")));
    std::smatch mega;
    std::string megaJson = diskSpaceToJson(made, "MB");
    ASSERT_TRUE(std::regex_match(megaJson, mega, std::regex(R"re(\{"total_space":"(\d+)","available_space":"\d+","unit":"MB"\})re")));
    // Both totals are rounded down from the same byte count, so shifting the KB figure by 10 bits
    // gives the MB figure exactly. Free space is left out, as it may change between the calls.
    EXPECT_EQ(std::stoll(kilo[1]) >> 10, std::stoll(mega[1]));
    EXPECT_GT(getTotalDiskSpace(made), 0);
    EXPECT_GE(getAvailableDiskSpace(made), 0);
    EXPECT_LE(getAvailableDiskSpace(made), getTotalDiskSpace(made));

    // An unknown unit gives an empty text, and units are case-sensitive.
    EXPECT_EQ(diskSpaceToJson(made, "TB"), "");
    EXPECT_EQ(diskSpaceToJson(made, "gb"), "");

    // Unreachable: a folder below a regular file.
    writeWholeFile(folder / "plain", "");
    const std::string unreachable = folder / "plain/sub";
    // The getters report failure as -1, but the JSON text shows zeros. On that path the unit is
    // not checked against the known ones; it is written back with its quote escaped.
    EXPECT_EQ(getAvailableDiskSpace(unreachable), -1);
    EXPECT_EQ(getTotalDiskSpace(unreachable), -1);
    EXPECT_EQ(diskSpaceToJson(unreachable, "GB"), R"({"total_space":"0","available_space":"0","unit":"GB"})");
    EXPECT_EQ(diskSpaceToJson(unreachable, "T\"B"), R"({"total_space":"0","available_space":"0","unit":"T\"B"})");
}

// Leading blanks and a sign are accepted, and reading ends at the first character that is no
// digit, so "1.5" gives 1. A minus sign negates modulo 2^64, which turns "-1" into the largest
// value.
TEST(ToUint64, ConvertsLikeStrtoull) {
    struct Case {
        std::string text;
        uint64_t expected;
    };
    const Case cases[] = {
        {"12abc", 12},
        {"  42", 42},
        {"+7", 7},
        {"007", 7},
        {"1.5", 1},
        {"18446744073709551615", 18446744073709551615ULL},
        {"-1", 18446744073709551615ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toUint64(c.text), c.expected) << c.text;
    }
}

TEST(ToUint64, ErrorTexts) {
    // None of these has a digit where the number should start. The blank in " x1" is skipped, then
    // the "x" stops the conversion.
    for (const char* text : {"abc", "", ".5", " x1"}) {
        try {
            toUint64(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "invalid stoull argument");
        }
    }
    // The first text is 2^64, one more than the type can hold.
    for (const char* text : {"18446744073709551616", "99999999999999999999"}) {
        try {
            toUint64(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "stoull argument out of range");
        }
    }
}

TEST(Texts, MacToString) {
    const uint8_t mac[6] = {0x00, 0x0A, 0xBC, 0xFF, 0x10, 0x01};
    EXPECT_EQ(macToString(mac), "00:0a:bc:ff:10:01");
}

// A month outside 1 to 12 has 0 days. The century years test the leap rule: 2000 is divisible by
// 400 and has 366 days, 1900 is not and has 365.
TEST(Calendar, MonthAndYearLengths) {
    struct Case {
        int year;
        int month;
        int days;
    };
    const Case cases[] = {
        {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 12, 31},
        {2023, 4, 30}, {2023, 1, 31}, {2023, 13, 0}, {2023, 0, 0},  {2023, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
    EXPECT_EQ(daysInYear(2000), 366);
    EXPECT_EQ(daysInYear(1900), 365);
    EXPECT_EQ(daysInYear(2024), 366);
    EXPECT_EQ(daysInYear(2023), 365);
}

TEST(Checks, MacAddressPortAndIpTexts) {
    for (const char* mac : {"0a:1B:2c:3D:4e:5F", "ff:ff:ff:ff:ff:ff", "00:00:00:00:00:01"}) {
        EXPECT_TRUE(isValidMac(mac)) << mac;
    }
    // An address of zeros is refused though well formed. "0a1:B:2c:3D:4e:5F" has the right length
    // of 17 and the right number of colons, so the position of each colon has to be checked.
    for (const char* mac : {"00:00:00:00:00:00", "0a-1B-2c-3D-4e-5F", "0a:1B:2c:3D:4e:5", "0a:1B:2c:3D:4e:5F0",
                            "0g:1B:2c:3D:4e:5F", "0a:1B:2c:3D:4e::F", "0a1:B:2c:3D:4e:5F", ""}) {
        EXPECT_FALSE(isValidMac(mac)) << mac;
    }

    // The range is 1024 to 49151 with both ends included.
    EXPECT_TRUE(isValidPort(1024));
    EXPECT_TRUE(isValidPort(49151));
    EXPECT_FALSE(isValidPort(1023));
    EXPECT_FALSE(isValidPort(49152));
    EXPECT_FALSE(isValidPort(-8081));

    for (const char* address : {"127.0.0.1", "0.0.0.0", "255.255.255.255"}) {
        EXPECT_TRUE(isValidIPv4(address)) << address;
    }
    for (const char* address : {"", "10.0.0.256", "1.2.3", "localhost", "::1", " 1.2.3.4"}) {
        EXPECT_FALSE(isValidIPv4(address)) << address;
    }
    for (const char* address : {"::1", "fe80::1", "::ffff:1.2.3.4"}) {
        EXPECT_TRUE(isValidIPv6(address)) << address;
    }
    // An IPv4 text is no IPv6 address here, and a zone suffix such as "%eth0" is refused.
    for (const char* address : {"", "1.2.3.4", ":::1", "fe80::1%eth0"}) {
        EXPECT_FALSE(isValidIPv6(address)) << address;
    }
    // Read whole, never up to a NUL.
    EXPECT_FALSE(isValidIPv4(std::string("127.0.0.9\0/8", 13)));
    EXPECT_FALSE(isValidIPv6(std::string("::1\0x", 5)));
}

}  // namespace
