// The device alias as the manager's own settings store holds it: written
// here with QSettings, the same way the manager writes it, into the private
// home folder every server test runs with (private_environment.cpp).

#include "core/utils.h"
#include "manager_settings.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

namespace {

using corvane::testing::storeDeviceAlias;

class FriendlyNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
        ASSERT_TRUE(settings.fileName().startsWith(QString::fromStdString(profileFolder() + "/")))
            << settings.fileName().toStdString();
        settings.clear();
    }
};

TEST_F(FriendlyNameTest, ReadsTheAliasTheManagerStored) {
    storeDeviceAlias(QStringLiteral("001122334455"), QString::fromUtf8("Lab TAP \xC3\xBC / rack 2"));
    storeDeviceAlias(QStringLiteral("0a0b0c0d0e0f"), QStringLiteral("Other"));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "Lab TAP \xC3\xBC / rack 2");
    EXPECT_EQ(getDeviceFriendlyName("0a:0b:0c:0d:0e:0f"), "Other");
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:66"), "");
    EXPECT_EQ(getDeviceFriendlyName(""), "");
}

TEST_F(FriendlyNameTest, EmptyAndOverLongAliases) {
    storeDeviceAlias(QStringLiteral("001122334455"), QString());
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "");

    const std::string longest(511, 'a');
    storeDeviceAlias(QStringLiteral("001122334455"), QString::fromStdString(longest));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), longest);

    storeDeviceAlias(QStringLiteral("001122334455"), QString::fromStdString(longest + "a"));
    EXPECT_EQ(getDeviceFriendlyName("00:11:22:33:44:55"), "");
}

}  // namespace
