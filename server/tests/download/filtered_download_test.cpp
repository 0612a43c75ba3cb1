// Downloads through tshark: the dashboard's filters keep the same packets
// that tshark keeps of the same window with the same display filter, and a
// filter tshark rejects is refused with tshark's reason before any header.

#include "download_fixture.h"
#include "filters/dashboard_traffic.h"

namespace corvane::testing {
namespace {

using capture_test::expectSameListing;
using capture_test::listing;

std::string escaped(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

class FilteredDownloadTest : public DownloadTest {
protected:
    void SetUp() override {
        DownloadTest::SetUp();
        dump_ = root() + "/dump.pcapng";
        std::filesystem::copy_file(capture_test::emulatorDump(dumpFolder_), dump_);
        all_ = listing(dump_);
        ASSERT_GT(all_.size(), 20u);
        index(dump_, timeOf(0), timeOf(all_.size() - 1));
        start_ = timeOf(all_.size() / 5) / 1000000 * 1000000;
        end_ = timeOf(all_.size() * 4 / 5) / 1000000 * 1000000;
    }

    uint64_t timeOf(size_t packet) const {
        return toNanoseconds(all_[packet].substr(0, all_[packet].find('\t')));
    }

    std::string windowQuery() const { return "from=" + dashboardTime(start_) + "&to=" + dashboardTime(end_); }

    TempFolder dumpFolder_;
    std::string dump_;
    std::vector<std::string> all_;
    uint64_t start_ = 0;
    uint64_t end_ = 0;
};

TEST_F(FilteredDownloadTest, KeepsThePacketsTsharkKeepsOfTheWindow) {
    struct Case {
        std::vector<std::string> filters;  // "key|op|value"
        std::string bidirectional;  // the direction switch: only "Yes" turns it on
        std::string tsharkFilter;   // the same filter as tshark syntax
    } const cases[] = {
        {{"IP_SRC|=|10.0.0.10"}, "No", "ip.src==10.0.0.10"},
        {{"IP_DST|=|10.0.0.11"}, "Yes", "ip.addr==10.0.0.11"},
        {{"IP_DST|=|10.0.0.11"}, "yes", "ip.dst==10.0.0.11"},
        {{"PROTOCOL|=|6"}, "No", "ip.proto==6"},
        {{"PROTOCOL|!=|6", "FRAME_LENGTH|>|200"}, "No", "ip.proto!=6 && frame.len>200"},
        {{"L4_DST_PORT|!=|53"}, "No", "tcp.dstport!=53||udp.dstport!=53"},
        {{"DISPLAY_FILTER|=|udp"}, "No", "udp"},
        {{"IP_SRC|=|192.0.2.1"}, "No", "ip.src==192.0.2.1"},  // keeps nothing
    };
    for (const Case& given : cases) {
        std::string query = windowQuery();
        for (const std::string& filter : given.filters) {
            query += "&var-Filters=" + escaped(filter);
        }
        query += "&var-bidirectionalfilter=" + given.bidirectional;
        const HttpAnswer answer = download(query);
        ASSERT_EQ(answer.status, 200) << given.tsharkFilter << ": " << answer.error;
        EXPECT_EQ(answer.error, "") << given.tsharkFilter;
        EXPECT_EQ(answer.headers.at("content-type"), "application/x-pcapng");
        const auto downloaded = listing(saved(answer));
        expectSameListing(downloaded, windowListing({dump_}, start_, end_, given.tsharkFilter), given.tsharkFilter);
    }
}

TEST_F(FilteredDownloadTest, AFilterTsharkRejectsIsRefusedWithItsReasonBeforeAnyHeader) {
    struct Case {
        std::string filter;
        std::string reason;  // what tshark says, in the page
    } const cases[] = {
        {"DISPLAY_FILTER|=|garbage(((", "&quot;(&quot; was unexpected in this context."},
        {"HTTP_HOST|=~|([", "Regex compilation error"},
        {"PROTOCOL|=|nosuch", "&quot;nosuch&quot; cannot be found among the possible values for ip.proto"},
    };
    for (const Case& given : cases) {
        const HttpAnswer answer = download(windowQuery() + "&var-Filters=" + escaped(given.filter));
        EXPECT_EQ(answer.status, 400) << given.filter << ": " << answer.body.substr(0, 200);
        EXPECT_EQ(answer.body.rfind("<html><body>Error : Bad display filter: ", 0), 0u) << answer.body;
        EXPECT_NE(answer.body.find(given.reason), std::string::npos) << answer.body;
        EXPECT_EQ(answer.headers.count("content-disposition"), 0u) << given.filter;
    }
}

TEST_F(FilteredDownloadTest, ValuesKeepTheirCaseAndPatternsTheirBars) {
    const std::string capture = root() + "/dashboard.pcap";
    const uint64_t last = dashboard_traffic::writeCapture(capture);
    const uint64_t first = dashboard_traffic::kFirstNs + dashboard_traffic::kSpacingNs;
    index(capture, first, last, "eth3");
    const std::string window = "from=" + dashboardTime(first) + "&to=" + dashboardTime(last + 1000000) +
                               "&var-esinterface=eth3";
    struct Case {
        std::vector<std::string> filters;
        std::string tsharkFilter;
    } const cases[] = {
        {{"HTTP_METHOD|=|GET", "HTTP_HOST|=|Example.com", "HTTP_USER_AGENT|=|Mozilla/5.0 (X11)"},
         "http.request.method == \"GET\" && http.host == \"Example.com\""},
        {{"PROTOCOL|=~|^(6|17)$", "IP_SRC|=|10.0.0.0/8", "DST_MAC|=~|^aa:bb", "IP_DST|!~|^192\\."},
         "(tcp || udp) && ip.src == 10.0.0.0/8 && eth.dst[0:2] == aa:bb && !(ip.dst == 192.168.1.2)"},
    };
    for (const Case& given : cases) {
        std::string query = window;
        for (const std::string& filter : given.filters) {
            query += "&var-Filters=" + escaped(filter);
        }
        const HttpAnswer answer = download(query);
        ASSERT_EQ(answer.status, 200) << given.tsharkFilter << ": " << answer.body.substr(0, 300);
        EXPECT_EQ(answer.error, "") << given.tsharkFilter;
        const auto expected = capture_test::listing(capture, given.tsharkFilter);
        EXPECT_FALSE(expected.empty()) << given.tsharkFilter;
        expectSameListing(listing(saved(answer)), expected, given.tsharkFilter);
    }
}

TEST_F(FilteredDownloadTest, AFilterThatDoesNotFitItsFieldIsRefusedBeforeAnyHeader) {
    struct Case {
        std::vector<std::string> filters;
        std::string text;  // of the page
    } const cases[] = {
        {{"IP_SRC|=|notanip", "L7_PROTO_DNS|=|"}, "Error : Bad filter value 'notanip' for IP_SRC"},
        {{"PROTOCOL|=|17) or (frame"}, "Error : Bad filter value '17) or (frame' for PROTOCOL"},
        {{"PROTOCOL|=|6", "IP_DST|=|<b>10.0.0.1"}, "Error : Bad filter value '&lt;b&gt;10.0.0.1' for IP_DST"},
        {{"L4_DST_PORT|!=|65536"}, "Error : Bad filter value '65536' for L4_DST_PORT"},
        {{"SRC_MAC|=|02:4e:56:00:00"}, "Error : Bad filter value '02:4e:56:00:00' for SRC_MAC"},
        {{"VLAN_ID|=|4096"}, "Error : Bad filter value '4096' for VLAN_ID"},
        {{"FRAME_LENGTH|>|08"}, "Error : Bad filter value '08' for FRAME_LENGTH"},
        {{"IPV4_TTL|) or (frame ==|64"}, "Error : Bad filter operator ') or (frame ==' for IPV4_TTL"},
        {{"IP_DST|=|10.0.0.0/33"}, "Error : Bad filter value '10.0.0.0/33' for IP_DST"},
    };
    for (const Case& given : cases) {
        std::string query = windowQuery();
        for (const std::string& filter : given.filters) {
            query += "&var-Filters=" + escaped(filter);
        }
        const HttpAnswer answer = download(query);
        EXPECT_EQ(answer.status, 400) << given.text;
        EXPECT_EQ(answer.body, "<html><body>" + given.text + "</body></html>");
        EXPECT_EQ(answer.headers.count("content-disposition"), 0u) << given.text;
    }
    // The same window with fitting values is a download.
    const HttpAnswer good = download(windowQuery() + "&var-Filters=" + escaped("IP_SRC|=|10.0.0.10") +
                                     "&var-Filters=" + escaped("PROTOCOL|!~|a\\) or \\(b\""));
    EXPECT_EQ(good.status, 200) << good.error;
    EXPECT_EQ(good.error, "");
    expectSameListing(listing(saved(good)), windowListing({dump_}, start_, end_, "ip.src==10.0.0.10"),
                      "fitting values");
}

TEST_F(FilteredDownloadTest, AnInterfaceFilterChoosesTheSourceWhenTheDashboardChoseAll) {
    // The same packets again under another source: only one of the two
    // copies may come back.
    const std::string other = root() + "/other.pcapng";
    std::filesystem::copy_file(dump_, other);
    index(other, timeOf(0), timeOf(all_.size() - 1), "eth7");
    const std::string filters = "&var-Filters=" + escaped("INTERFACE|=|eth7") + "&var-Filters=" +
                                escaped("PROTOCOL|=|17");
    const auto expected = windowListing({other}, start_, end_, "ip.proto==17");
    ASSERT_FALSE(expected.empty());

    const HttpAnswer chosen = download(windowQuery() + "&var-esinterface=All" + filters);
    ASSERT_EQ(chosen.status, 200) << chosen.error;
    expectSameListing(listing(saved(chosen)), expected, "interface from the filter");

    // Without the interface variable the filter chooses nothing: both files.
    const HttpAnswer both = download(windowQuery() + filters);
    ASSERT_EQ(both.status, 200) << both.error;
    EXPECT_EQ(listing(saved(both)).size(), 2 * expected.size());
}

}  // namespace
}  // namespace corvane::testing
