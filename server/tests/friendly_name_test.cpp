// The device alias as the manager's own settings store holds it: written
// here with QSettings, the same way the manager writes it, into a private
// configuration folder.

#include "core/utils.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <memory>
#include <QString>

namespace {

class FriendlyNameTest : public ::testing::Test {
protected:
    // Qt settles where user settings live at its first use in the process,
    // so the private folder is chosen once, before any test of this suite.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempFolder>();
        ::setenv("HOME", folder_->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*folder_ / "config").c_str(), 1);
    }
    static void TearDownTestSuite() {
        folder_.reset();
    }

    void SetUp() override {
        QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
        ASSERT_TRUE(settings.fileName().startsWith(QString::fromStdString(folder_->path())))
            << settings.fileName().toStdString();
        settings.clear();
    }

    static void storeAlias(const QString& deviceKey, const QString& alias) {
        QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
        settings.beginGroup(QStringLiteral("DeviceConfig"));
        settings.beginGroup(deviceKey);
        settings.setValue(QStringLiteral("FriendlyName"), alias);
        settings.endGroup();
        settings.endGroup();
        settings.sync();
    }

    static std::unique_ptr<TempFolder> folder_;
};

std::unique_ptr<TempFolder> FriendlyNameTest::folder_;

TEST_F(FriendlyNameTest, ReadsTheAliasTheManagerStored) {
    storeAlias(QStringLiteral("001122334455"), QString::fromUtf8("Lab TAP \xC3\xBC / rack 2"));
    storeAlias(QStringLiteral("0a0b0c0d0e0f"), QStringLiteral("Other"));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "Lab TAP \xC3\xBC / rack 2");
    EXPECT_EQ(getDeviceFriendlyName("0a:0b:0c:0d:0e:0f"), "Other");
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:66"), "");
    EXPECT_EQ(getDeviceFriendlyName(""), "");
}

TEST_F(FriendlyNameTest, EmptyAndOverLongAliases) {
    storeAlias(QStringLiteral("001122334455"), QString());
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "");

    const std::string longest(511, 'a');
    storeAlias(QStringLiteral("001122334455"), QString::fromStdString(longest));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), longest);

    storeAlias(QStringLiteral("001122334455"), QString::fromStdString(longest + "a"));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "");
}

}  // namespace
