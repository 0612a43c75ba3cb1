// The HTTPS box of the suite page on temporary dashboard configurations:
// the file before and after, byte for byte, the boxes shown and the box's
// state afterwards.

#include "suite_page_fixture.h"
#include "utils/widget_helpers.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>

using namespace manager_testing;

namespace {

// Expected when the [server] section lacks an active protocol line or the certificate keys. Boxes
// are compared by text as well as icon, so a change to the page's message has to be made here too.
const Box kFieldsBox{"",
                     "Please make sure the fields (protocol, cert_file, cert_key) from the Dashboard configuration "
                     "file are available or uncommented first",
                     QMessageBox::Warning};
const Box kCertificatesBox{"", "Please make sure the cetificates and key files for HTTPS are available",
                           QMessageBox::Warning};

// %C and %K stand for the certificate and key paths.
std::string withCertificates(std::string text, const std::string& certificate, const std::string& key) {
    // The certificate mark is replaced throughout the text before the key mark. After a
    // replacement the search resumes at the start of the inserted path, so the paths themselves
    // must not contain a mark.
    for (const auto& [mark, path] :
         {std::make_pair(std::string("%C"), certificate), std::make_pair(std::string("%K"), key)}) {
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
            text.replace(at, mark.size(), path);
        }
    }
    return text;
}

// Each case prepares the certificate files, the configuration and the box's state, then flips the
// box once and compares the file, the warnings and the final state. The cases run on one window,
// so whatever a case depends on is set again at the top of the loop.
TEST_F(SuitePageTest, HttpsBoxRewritesOnlyTheProtocolLineOfTheDashboard) {
    struct HttpsCase {
        const char* name;
        const char* before;
        bool checkedBefore;
        bool certificatesExist;
        const char* after;  // nullptr: unchanged and not written
        // Expected warnings in the order they are shown; an empty list means the flip must be
        // silent.
        std::vector<Box> boxes;
        bool checkedAfter;
    };
    // The number of warnings depends on what the box finds when it unchecks itself after a
    // refusal. With "protocol = http" and no certificate keys, the first flip warns and the
    // unchecking finds http already there, so one box is expected. With the protocol line
    // commented out, the unchecking lacks that line as well and warns a second time, so two are
    // expected.
    const HttpsCase cases[] = {
        {"off while a certificate is missing", "[server]\nprotocol = https\ncert_file = %C\ncert_key = %K\n", true,
         false, "[server]\nprotocol = http\ncert_file = %C\ncert_key = %K\n", {}, false},
        {"on with its certificates", "[server]\nhttp_port = 3000\nprotocol = http\ncert_file = %C\ncert_key = %K\n",
         false, true, "[server]\nhttp_port = 3000\nprotocol = https\ncert_file = %C\ncert_key = %K\n", {}, true},
        {"on without blanks, other sections and comments kept",
         "; dashboard\r\n[database]\r\nprotocol = http\r\n[server]\r\n;protocol = http\r\nprotocol=http \r\n"
         "cert_file = %C\r\ncert_key = %K\r\n[smtp]\r\nprotocol = http\r\n",
         false, true,
         "; dashboard\r\n[database]\r\nprotocol = http\r\n[server]\r\n;protocol = http\r\nprotocol=https \r\n"
         "cert_file = %C\r\ncert_key = %K\r\n[smtp]\r\nprotocol = http\r\n",
         {}, true},
        {"off leaves every other https alone",
         "[server]\nprotocol   =   https\n;protocol = https\ncert_file = %C\ncert_key = %K\n[auth]\nprotocol = https\n",
         true, true,
         "[server]\nprotocol   =   http\n;protocol = https\ncert_file = %C\ncert_key = %K\n[auth]\nprotocol = https\n",
         {}, false},
        {"on with a certificate missing", "[server]\nprotocol = http\ncert_file = %C\ncert_key = %K\n", false, false,
         nullptr, {kCertificatesBox}, false},
        {"on without certificate keys", "[server]\nprotocol = http\n", false, true, nullptr, {kFieldsBox}, false},
        {"on without a protocol line: the unchecking asks again", "[server]\n;protocol = http\ncert_file = %C\n"
         "cert_key = %K\n", false, true, nullptr, {kFieldsBox, kFieldsBox}, false},
        {"off without a protocol line", "[server]\nhttp_port = 3000\n", true, true, nullptr, {kFieldsBox}, false},
        {"off while already http writes nothing", "[server]\nprotocol = http\n", true, false, nullptr, {}, false},
        {"on while already https writes nothing", "[server]\nprotocol = https\ncert_file = %C\ncert_key = %K\n",
         false, true, nullptr, {}, true},
    };
    const std::string certificate = standins.path("dashboard.crt");
    const std::string key = standins.path("dashboard.key");
    QCheckBox* box = ui->https_ambrel_checkbox;
    for (const HttpsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of an earlier case must not survive: the second to fourth cases create both, and
        // the fifth expects them missing.
        std::filesystem::remove(certificate);
        std::filesystem::remove(key);
        if (c.certificatesExist) {
            writeWholeFile(certificate, "certificate");
            writeWholeFile(key, "key");
        }
        const std::string before = withCertificates(c.before, certificate, key);
        writeDashboardConfig(before);
        // Taken after the test's own write and before the flip. It reveals a rewrite with
        // identical bytes, which comparing the contents would miss.
        const QDateTime written = QFileInfo(QString::fromStdString(dashboardConfig())).lastModified();
        setCheckedSilently(box, c.checkedBefore);
        // Forgets whatever was asked during the preparation, so that the list compared below
        // belongs to the flip alone.
        prompts->asked.clear();

        // The new value is the opposite of the starting one, so Qt emits toggled; setChecked does
        // not emit clicked.
        box->setChecked(!c.checkedBefore);

        EXPECT_EQ(readWholeFile(dashboardConfig()), c.after ? withCertificates(c.after, certificate, key) : before);
        if (!c.after) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(dashboardConfig())).lastModified(), written);
        }
        EXPECT_EQ(boxes(), c.boxes);
        // A refused switch to https has to leave the box unchecked again, in step with the file.
        EXPECT_EQ(box->isChecked(), c.checkedAfter);
    }
}

TEST_F(SuitePageTest, HttpsBoxWithoutTheDashboardConfigurationWarnsAndWritesNothing) {
    // The file is removed while the window is already open, so the box has to notice its absence
    // when it is flipped, not just at start-up.
    std::filesystem::remove(dashboardConfig());
    setCheckedSilently(ui->https_ambrel_checkbox, false);
    ui->https_ambrel_checkbox->setChecked(true);
    EXPECT_EQ(boxes(), (std::vector<Box>{{"",
                                          QStringLiteral("Ambrel Mode issues: Cannot find config file '%1'")
                                              .arg(QString::fromStdString(dashboardConfig())),
                                          QMessageBox::Warning}}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dashboardConfig())));
    // Modes 1 and 3 are the ones that start no dashboard (Capture Machine and Database), so they
    // stay available without its configuration.
    EXPECT_EQ(enabledModes(), (std::vector<int>{1, 3}));
}

TEST_F(SuitePageTest, ProtocolTestAtStartUpSetsTheHttpsBox) {
    struct StartCase {
        const char* ini;
        bool checked;
    };
    const StartCase cases[] = {
        {"[server]\nprotocol = https\n", true},
        {"[server]\nprotocol = HTTPS\n", true},
        {"[server]\nprotocol = http\n", false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.ini);
        writeDashboardConfig(c.ini);
        // The configuration has to be written before the window opens, because the state under
        // test is the one set at start-up.
        openWindow();
        EXPECT_EQ(ui->https_ambrel_checkbox->isChecked(), c.checked);
        EXPECT_EQ(window->isDashboardHttps(), c.checked);
        // Setting the box at start-up must not write the file: "HTTPS" in capitals checks the box
        // and still has to be in capitals afterwards.
        EXPECT_EQ(readWholeFile(dashboardConfig()), c.ini);
    }
}

}  // namespace
