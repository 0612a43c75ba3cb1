// What the suite page reads from and writes to the suite's files, without a
// window: the heap sizes it offers, the capture server's port and the
// dashboard's protocol line.

#include "suite/dashboard_config.h"
#include "suite/heap_sizes.h"
#include "suite/server_port.h"
#include "temp_folder.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Decimal gigabytes, not 2^30: the heap choices count memory in these units.
constexpr uint64_t kGB = 1000000000;

TEST(SuiteHeapSizes, HalvesOfTheMemoryDownToOneWithTwoPreselected) {
    struct HeapCase {
        const char* name;
        uint64_t memory;
        QStringList items;
        int current;
    };
    // The memory is cut to whole GB and halved with integer division until 1 is reached: 6 gives
    // 3, then 1. current is an index into the items, pointing at "2" where there is one and at the
    // first item otherwise, so 16 GB gives 2 and 64 GB gives 4. Memory that cuts to 0 counts as
    // unknown and offers 2 and 1.
    const HeapCase cases[] = {
        {"16 GB", 16 * kGB, {"8", "4", "2", "1"}, 2},
        {"16 GiB reads as 17 decimal GB", 16ull << 30, {"8", "4", "2", "1"}, 2},
        {"64 GB", 64 * kGB, {"32", "16", "8", "4", "2", "1"}, 4},
        {"6 GB: 3 first, no 2", 6 * kGB, {"3", "1"}, 0},
        {"5 GB", 5 * kGB, {"2", "1"}, 0},
        {"3 GB", 3 * kGB, {"1"}, 0},
        {"just below 2 GB still offers 1", 2 * kGB - 1, {"1"}, 0},
        {"1 GB offers 1", kGB, {"1"}, 0},
        {"below 1 GB: 2 and 1", kGB - 1, {"2", "1"}, 0},
        {"unknown memory: 2 and 1", 0, {"2", "1"}, 0},
    };
    for (const HeapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HeapSizeChoices choices = heapSizeChoices(c.memory);
        EXPECT_EQ(choices.items, c.items);
        EXPECT_EQ(choices.current, c.current);
    }
}

TEST(SuiteHeapSizes, TheLeadingNumberOfAChoiceAndNeverBelowOne) {
    // Text after the number is ignored, so "4 GB" gives 4. Empty text, no digits, zero, a negative
    // number and one too large for an int all end at 1, so a caller gets a usable heap size
    // whatever was typed.
    const std::pair<const char*, int> cases[] = {
        {"8", 8}, {"32", 32}, {"4 GB", 4}, {"", 1}, {"0", 1}, {"GB", 1}, {"-3", 1}, {"99999999999", 1},
    };
    for (const auto& [text, size] : cases) {
        EXPECT_EQ(heapSizeOf(QString::fromUtf8(text)), size) << text;
    }
}

TEST(SuiteServerPort, PortsOneTo65535AndTheLibrarysTextOtherwise) {
    TempFolder folder;
    struct PortCase {
        const char* name;
        const char* yaml;
        int port;
        bool error;
    };
    // Port 0 means that no usable port was found, and the error tells why apart: a number out of
    // range or a missing key leaves it empty, while a value that is not a number or a file that is
    // not YAML fills it.
    const PortCase cases[] = {
        {"port", "server:\n  port: 8081\n", 8081, false},
        {"lowest", "server:\n  port: 1\n", 1, false},
        {"highest", "server:\n  port: 65535\n", 65535, false},
        {"65536 is not cut to 0", "server:\n  port: 65536\n", 0, false},
        {"0", "server:\n  port: 0\n", 0, false},
        {"negative", "server:\n  port: -80\n", 0, false},
        {"no port", "server:\n  address: 0.0.0.0\n", 0, false},
        {"no server", "general:\n  log_level: 2\n", 0, false},
        {"empty file", "", 0, false},
        {"not a number", "server:\n  port: eighty\n", 0, true},
        {"not YAML", "server: [port: 80\n", 0, true},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        writeWholeFile(folder / "config.yml", c.yaml);
        const ServerPortReading reading = readServerPort(QString::fromStdString(folder / "config.yml"));
        EXPECT_EQ(reading.port, c.port);
        EXPECT_EQ(!reading.error.isEmpty(), c.error) << reading.error.toStdString();
    }
    // A file that is absent counts as an error, unlike the empty file above, which merely has no
    // port.
    const ServerPortReading missing = readServerPort(QString::fromStdString(folder / "missing.yml"));
    EXPECT_EQ(missing.port, 0);
    EXPECT_FALSE(missing.error.isEmpty());
}

TEST(SuiteDashboardConfig, OnlyTheActiveProtocolLineOfTheServerSectionChanges) {
    struct ProtocolCase {
        const char* name;
        const char* before;
        const char* protocol;
        const char* after;
    };
    // The edit works on bytes, so spacing, tabs, CR LF, comments and a missing final line end come
    // out as they went in. With two protocol lines the last one is changed, because the settings
    // reader lets the last win. Where the server section or its protocol line is missing, the text
    // is returned unchanged and no line is added.
    const ProtocolCase cases[] = {
        {"on", "[server]\nprotocol = http\n", "https", "[server]\nprotocol = https\n"},
        {"off", "[server]\nprotocol = https\n", "http", "[server]\nprotocol = http\n"},
        {"without blanks", "[server]\nprotocol=http\n", "https", "[server]\nprotocol=https\n"},
        {"blanks, tabs and CR LF kept", "[server]\r\n  protocol\t=   http  \r\nhttp_port = 3000\r\n", "https",
         "[server]\r\n  protocol\t=   https  \r\nhttp_port = 3000\r\n"},
        {"no line end at the end", "[server]\nprotocol = https", "http", "[server]\nprotocol = http"},
        {"other sections and comments untouched",
         "[database]\nprotocol = http\n[server]\n;protocol = http\n# protocol = http\nprotocol = http\n"
         "[smtp]\nprotocol = http\n",
         "https",
         "[database]\nprotocol = http\n[server]\n;protocol = http\n# protocol = http\nprotocol = https\n"
         "[smtp]\nprotocol = http\n"},
        {"the last of two, as the reader takes it", "[server]\nprotocol = http\nprotocol = http\n", "https",
         "[server]\nprotocol = http\nprotocol = https\n"},
        {"a comment after the value stays", "[server]\nprotocol = http ; or https\n", "https",
         "[server]\nprotocol = https ; or https\n"},
        {"percent-encoded key and section, as the reader decodes them", "[%73erver]\n%70rotocol = http\n",
         "https", "[%73erver]\n%70rotocol = https\n"},
        {"a key that only begins with protocol", "[server]\nprotocols = http\n", "https",
         "[server]\nprotocols = http\n"},
        {"an https value is not doubled", "[server]\nprotocol = https\n", "https", "[server]\nprotocol = https\n"},
        {"no server section", "[database]\nprotocol = http\n", "https", "[database]\nprotocol = http\n"},
        {"empty", "", "https", ""},
    };
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The function takes and returns the file's content, so the cases need no file on disk.
        EXPECT_EQ(withDashboardProtocol(QByteArray(c.before), QByteArray(c.protocol)), QByteArray(c.after));
    }
}

TEST(SuiteDashboardConfig, ServerKeysAsTheSettingsReaderSeesThem) {
    TempFolder folder;
    writeWholeFile(folder / "grafana.ini",
                   "[paths]\nhttp_addr = elsewhere\n[server]\n;http_port = 1\nhttp_addr =\nprotocol = HTTPS\n"
                   "cert_file = /etc/dash.crt\ncert_key = /etc/dash.key\n");
    const DashboardServerSection section = readDashboardServerSection(QString::fromStdString(folder / "grafana.ini"));
    // A key with nothing after the equals sign is present with an empty value, which differs from
    // an absent one. The http_addr under [paths] has to be ignored.
    EXPECT_EQ(section.address, QString(""));
    // The line with http_port is commented out by its semicolon, so the port is absent and not 1.
    EXPECT_EQ(section.port, std::nullopt);
    // The value is handed over in the case it was written in, so a caller comparing it has to
    // allow for capitals.
    EXPECT_EQ(section.protocol, QString("HTTPS"));
    EXPECT_EQ(section.certificateFile, QString("/etc/dash.crt"));
    EXPECT_EQ(section.certificateKey, QString("/etc/dash.key"));
    const DashboardServerSection missing = readDashboardServerSection(QString::fromStdString(folder / "none.ini"));
    // These are optionals, so each test asks whether a value is present at all; an empty text
    // would count as present and fail here.
    EXPECT_FALSE(missing.address || missing.port || missing.protocol || missing.certificateFile ||
                 missing.certificateKey);
}

}  // namespace
