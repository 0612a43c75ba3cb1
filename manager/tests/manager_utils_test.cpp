// Packed versions, device-type looks, profile paths, widget helpers and the
// physical memory seam.

#include "ui/resources.h"
#include "utils/device_types.h"
#include "utils/paths.h"
#include "utils/physical_memory.h"
#include "utils/versions.h"
#include "utils/widget_helpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

constexpr uint32_t packed(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t{a} | uint32_t{b} << 8 | uint32_t{c} << 16 | uint32_t{d} << 24;
}

TEST(PackedVersions, ParseAndFormat) {
    struct ParseCase {
        const char* text;
        uint32_t packed;
    };
    // Anything but four parts gives 0 as a whole. Within four parts, an empty one, a non-number or
    // one beyond a byte counts as 0 alone, and spaces around a number are ignored: " 7 .x.3. 4" is
    // read as 7.0.3.4.
    const ParseCase cases[] = {
        {"2.3.19.0", 0x00130302},   {"1.2.3", 0},           {"1.2.3.4.5", 0},
        {"1..2.3", packed(1, 0, 2, 3)}, {"256.0.0.1", packed(0, 0, 0, 1)}, {" 7 .x.3. 4", packed(7, 0, 3, 4)},
        {"", 0},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseVersion(QString::fromLatin1(c.text)), c.packed) << c.text;
    }
    EXPECT_EQ(formatVersion(0), "0.0.0.0");
    EXPECT_EQ(formatVersion(0x00130302), "2.3.19.0");
    EXPECT_EQ(formatVersion(packed(255, 10, 0, 1)), "255.10.0.1");
    const uint8_t parts[4] = {0, 1, 3, 48};
    EXPECT_EQ(packVersion(parts), packed(0, 1, 3, 48));
}

TEST(PackedVersions, CompareAndRange) {
    EXPECT_EQ(compareVersions(packed(1, 2, 3, 4), packed(1, 2, 3, 4)), 0);
    EXPECT_EQ(compareVersions(packed(1, 10, 0, 0), packed(1, 9, 0, 0)), 1);
    EXPECT_EQ(compareVersions(packed(1, 9, 9, 9), packed(2, 0, 0, 0)), -1);
    const uint32_t lo = packed(2, 3, 13, 0);
    const uint32_t hi = packed(2, 3, 99, 0);
    struct RangeCase {
        uint32_t version;
        int result;
    };
    const RangeCase cases[] = {
        {packed(2, 3, 50, 0), 0}, {packed(2, 3, 12, 0), -1}, {packed(2, 4, 0, 0), 1},
        {packed(2, 3, 50, 1), 1}, {lo, 0},                   {hi, 0},
        {packed(0, 1, 4, 50), -1},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(compareVersionRange(c.version, lo, hi), c.result) << formatVersion(c.version).toStdString();
    }
    // A later part decides although an earlier one lies between the bounds.
    EXPECT_EQ(compareVersionRange(packed(0, 1, 4, 50), packed(0, 1, 3, 48), packed(0, 1, 3, 64)), 1);
}

TEST(DeviceTypes, IconsAndModelNames) {
    struct TypeCase {
        NerivoAPIDeviceType type;
        const char* icon;
        const char* name;
    };
    // Icon and name are separate mappings that do not move in step: type 4 has a picture of its
    // own but the unknown name, and 12 has a different icon from 11 under the same name. Values
    // outside the known types, such as -1 and 15, get the warning picture.
    const TypeCase cases[] = {
        {0, ":/images/disconnected.png", "Unknown Nerivo"}, {1, ":/images/warning.png", "Unknown Nerivo"},
        {2, ":/images/warning.png", "Unknown Nerivo"},      {3, ":/nerivo_icons/KIco.png", "Nerivo-K"},
        {4, ":/nerivo_icons/KIco.png", "Unknown Nerivo"},   {5, ":/nerivo_icons/KPlusIco.png", "Nerivo-K+"},
        {6, ":/nerivo_icons/KIco.png", "Nerivo-Kv5"},       {7, ":/nerivo_icons/KIco.png", "Nerivo-Kv5"},
        {8, ":/nerivo_icons/KPlusIco.png", "Nerivo-K+"},    {9, ":/nerivo_icons/KPlusIco.png", "Nerivo-K+"},
        {10, ":/nerivo_icons/KPlusIco.png", "Nerivo-K+"},   {11, ":/nerivo_icons/XIco.png", "Nerivo-X"},
        {12, ":/nerivo_icons/XPlusIco.png", "Nerivo-X"},    {13, ":/nerivo_icons/MIco.png", "Nerivo-M"},
        {14, ":/nerivo_icons/KIco.png", "Unknown Nerivo"},  {15, ":/images/warning.png", "Unknown Nerivo"},
        {-1, ":/images/warning.png", "Unknown Nerivo"},
    };
    // The ":/" paths exist only once the resources are loaded; without this the file checks below
    // would fail.
    loadManagerResources();
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(deviceTypeIconPath(c.type), c.icon);
        EXPECT_STREQ(deviceTypeModelName(c.type), c.name);
        EXPECT_TRUE(QFile::exists(deviceTypeIconPath(c.type)));
    }
}

TEST(ProfilePaths, ExpandAndFileTest) {
    const QString home = QDir::homePath();
    struct PathCase {
        QString path;
        QString expanded;
    };
    // The marker is replaced only at the very start and in capitals, and backslashes become
    // slashes only in a path that was expanded. The others come back unchanged, backslashes
    // included.
    const PathCase cases[] = {
        {"USERPROFILE\\AppData\\Roaming", home + "/AppData/Roaming"},
        {"USERPROFILE", home},
        {"userprofile\\AppData", "userprofile\\AppData"},
        {"C:\\USERPROFILE\\x", "C:\\USERPROFILE\\x"},
        {"/srv/data", "/srv/data"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(expandUserProfilePath(c.path), c.expanded) << c.path.toStdString();
    }
    QFile file(home + "/file.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(isExistingFile(file.fileName()));
    // A folder exists but is not a file.
    EXPECT_FALSE(isExistingFile(home));
    EXPECT_FALSE(isExistingFile(home + "/absent"));
}

TEST(WidgetHelpers, SilentCheckKeepsBlockingAndColoursEveryGroup) {
    // Both starting states are tried because the helper must restore the earlier blocking, not
    // simply lift it. The unblocked round is the one where a stray toggled signal would reach the
    // spy.
    for (bool blockedBefore : {false, true}) {
        QCheckBox box;
        QSignalSpy toggled(&box, &QCheckBox::toggled);
        box.blockSignals(blockedBefore);
        setCheckedSilently(&box, true);
        EXPECT_TRUE(box.isChecked());
        EXPECT_EQ(box.signalsBlocked(), blockedBefore);
        EXPECT_EQ(toggled.count(), 0);
    }
    QLabel label;
    setTextColor(&label, Qt::red);
    // A palette keeps one colour per group, so a colour set for the active group alone would
    // vanish on a disabled label.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(label.palette().color(group, label.foregroundRole()), QColor(Qt::red));
    }
    EXPECT_EQ(enumValueToKey(QMessageBox::staticMetaObject, "Icon", QMessageBox::Warning), "Warning");
    // An unknown enumeration, like the unknown value below, gives an empty text.
    EXPECT_EQ(enumValueToKey(QMessageBox::staticMetaObject, "NoSuchEnum", 0), "");
    EXPECT_EQ(enumValueToKey(QMessageBox::staticMetaObject, "Icon", 77), "");
}

TEST(PhysicalMemorySeam, SystemFiguresAndOverride) {
    const PhysicalMemory system = systemPhysicalMemory();
    EXPECT_GT(system.totalBytes, 0u);
    // The kernel's MemTotal, which does not change while the test runs.
    std::ifstream meminfo("/proc/meminfo");
    // Reads the first line's label and number; the kernel counts in units of 1024 bytes, hence the
    // multiplication below.
    std::string key;
    uint64_t kibibytes = 0;
    meminfo >> key >> kibibytes;
    EXPECT_EQ(key, "MemTotal:");
    EXPECT_EQ(system.totalBytes, kibibytes * 1024);
    EXPECT_LE(system.availableBytes, system.totalBytes);
    EXPECT_EQ(totalPhysicalMemory(), system.totalBytes);
    {
        // Replaces the figures with 16 GiB in total and 3 GiB available, only until the block
        // ends; the last check sees the system's total again.
        PhysicalMemoryOverride fake([] { return PhysicalMemory{16ull << 30, 3ull << 30}; });
        EXPECT_EQ(totalPhysicalMemory(), 16ull << 30);
        EXPECT_EQ(physicalMemory().availableBytes, 3ull << 30);
    }
    EXPECT_EQ(totalPhysicalMemory(), system.totalBytes);
}

}  // namespace
