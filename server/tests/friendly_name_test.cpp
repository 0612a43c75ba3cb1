// The device alias as the manager's own settings store holds it: written
// here with QSettings, the same way the manager writes it, into the private
// home folder every server test runs with (private_environment.cpp).

#include "core/utils.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

namespace {

class FriendlyNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings settings(QStringLiteral("ambrel"), QStringLiteral("AmbrelManager"));
        ASSERT_TRUE(settings.fileName().startsWith(QString::fromStdString(profileFolder() + "/")))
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
};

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
