// The capture server reads the friendly names the manager writes: the
// manager's store writer against the server's own reader, in one process
// with a private configuration folder.

#include "core/utils.h"
#include "settings/settings_store.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(StoreInterop, ServerReadsTheNamesTheManagerWrites) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData(), 1);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());

    struct NameCase {
        const char* mac;
        const char* alias;
    };
    const NameCase cases[] = {
        {"00:1b:c5:0a:0b:0c", "Bodega"},
        {"00:1b:c5:0a:0b:0d", "Bodega Süd ☃"},
        {"00:1b:c5:0a:0b:0e", ""},
    };
    {
        std::unique_ptr<QSettings> store = openSettingsStore();
        for (const NameCase& c : cases) {
            ASSERT_TRUE(writeFriendlyName(*store, QString::fromLatin1(c.mac), QString::fromUtf8(c.alias)));
        }
        EXPECT_FALSE(writeFriendlyName(*store, QStringLiteral("00:1b:c5:0a:0b:f"), QStringLiteral("Lost")));
    }
    EXPECT_TRUE(QFile::exists(config.path() + "/ambrel/AmbrelManager.conf"));
    for (const NameCase& c : cases) {
        EXPECT_EQ(getDeviceFriendlyName(c.mac), c.alias) << c.mac;
    }
    EXPECT_EQ(getDeviceFriendlyName("00:1b:c5:0a:0b:0f"), "");
}

}  // namespace
