// Dashboard filters to tshark display filters: the rules, the request
// walkers, and real tshark running every filter produced here.

#include "filters/filter_values.h"
#include "filters/grafana.h"

#include "capture_files/capture_fixture.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <sstream>

using namespace capture_test;

namespace {

// Rules of the kind the shipped file holds, one entry per kind.
const char* const kRules = R"(
apply_field_value_bidirectional:
  SRC_MAC: eth.addr
apply_field_value:
  SRC_MAC: eth.src
  DST_MAC: eth.dst
  PROTOCOL: ip.proto
  HOST: http.host
  PAYLOAD: frame
apply_field:
  L7_PROTO_DNS: dns
apply_value:
  DISPLAY_FILTER: ""
tcp_or_udp:
  L4_SRC_PORT: ""
  L4_DST_PORT: ""
  OTHER_PORT: ""
ipv4_or_ipv6:
  IP_SRC: ""
  IP_DST: ""
)";

class FilterTranslationTest : public ::testing::Test {
protected:
    void SetUp() override { writeWholeFile(rules_, kRules); }

    std::string translate(const std::vector<GrafanaFilter>& filters, bool bidirectional = false) const {
        return Grafana(rules_).toTsharkFilter(filters, bidirectional);
    }

    TempFolder folder_;
    std::string rules_ = folder_ / "grafana_to_tshark.yaml";
};

TEST_F(FilterTranslationTest, TermsByRule) {
    struct Case {
        std::vector<GrafanaFilter> filters;
        bool bidirectional;
        const char* expected;
    };
    const Case cases[] = {
        {{{"IP_SRC", "=", "10.0.0.1"}}, false, "((ip.src==10.0.0.1))"},
        {{{"IP_SRC", "=", "10.0.0.1"}}, true, "((ip.addr==10.0.0.1))"},
        {{{"IP_DST", "!=", "FE80::1"}}, false, "((ipv6.dst!=fe80::1))"},
        {{{"L4_DST_PORT", "!=", "53"}}, false, "((tcp.dstport!=53||udp.dstport!=53))"},
        {{{"L4_SRC_PORT", "<", "1024"}}, true, "((tcp.port<1024||udp.port<1024))"},
        {{{"OTHER_PORT", "=", "1"}}, false, "(())"},
        {{{"SRC_MAC", "=", "02:4E:56:00:00:01"}}, false, "((eth.src==02:4e:56:00:00:01))"},
        {{{"SRC_MAC", "=", "02:4e:56:00:00:01"}}, true, "((eth.addr==02:4e:56:00:00:01))"},
        {{{"DST_MAC", "=", "02:4e:56:00:00:01"}}, true, "((eth.dst==02:4e:56:00:00:01))"},
        {{{"L7_PROTO_DNS", "!=", "ignored"}}, false, "((dns))"},
        {{{"DISPLAY_FILTER", "=", "Frame.Len > 100"}}, false, "((frame.len > 100))"},
        {{{"PROTOCOL", "=", "6"}, {"IP_DST", "=", "10.0.1.2"}}, false, "((ip.proto==6) && (ip.dst==10.0.1.2))"},
        {{{"PROTOCOL", "<=", "0x11"}}, false, "((ip.proto<=0x11))"},
        {{{"SRC_MAC", "!=", "02-4E-56-00-00-01"}}, false, "((eth.src!=02-4e-56-00-00-01))"},
        {{{"PAYLOAD", "=", "Abc_1.2:3-4"}}, false, "((frame==abc_1.2:3-4))"},
        // Texts are string literals, whatever they hold.
        {{{"HOST", "=", "Example.com"}}, false, R"(((http.host=="example.com")))"},
        {{{"HOST", "!=", "a\") or (frame\n"}}, false, R"(((http.host!="a\") or (frame\x0a")))"},
        {{{"DISPLAY_FILTER", "=", "ip) || (udp"}}, false, "((ip) || (udp))"},
        {{{"ip_src", "=", "10.0.0.1"}, {"INTERFACE", "=", "eth0"}}, false, ""},
        {{{"ip_src", "=", "10.0.0.1"}, {"PROTOCOL", "=", "17"}}, false, "((ip.proto==17))"},
        {{}, false, ""},
        // Patterns stay patterns.
        {{{"DST_MAC", "=~", "^02:4E.*:0[12]$"}}, false, R"(((eth.dst matches "^02:4e.*:0[12]$")))"},
        {{{"DST_MAC", "!~", R"(a"b\.)"}}, false, R"(((!(eth.dst matches "a\"b\\."))))"},
        {{{"IP_SRC", "=~", "10.0.0.1"}}, false, R"(((string(ip.src) matches "10.0.0.1")))"},
        {{{"PROTOCOL", "=~", "^1[0-9]$"}}, false, R"(((string(ip.proto) matches "^1[0-9]$")))"},
        {{{"HOST", "!~", "^www\\."}}, false, R"(((!(http.host matches "^www\\."))))"},
        {{{"L4_DST_PORT", "!~", "53"}}, false,
         R"(((!(string(tcp.dstport) matches "53")||!(string(udp.dstport) matches "53"))))"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const GrafanaFilter& f : c.filters) {
            what += f.key + f.op + f.value + " ";
        }
        EXPECT_EQ(translate(c.filters, c.bidirectional), c.expected) << what << (c.bidirectional ? "(bidirectional)" : "");
    }
}

TEST_F(FilterTranslationTest, FiltersThatDoNotFitTheirFieldAreRefused) {
    struct Case {
        std::vector<GrafanaFilter> filters;
        const char* message;
    };
    const Case cases[] = {
        {{{"IP_SRC", "=", "notanip"}, {"L7_PROTO_DNS", "=", ""}}, "Bad filter value 'notanip' for IP_SRC"},
        {{{"IP_DST", "=", "10.0.0.256"}}, "Bad filter value '10.0.0.256' for IP_DST"},
        {{{"IP_DST", "=", "10.0.0.0/8"}}, "Bad filter value '10.0.0.0/8' for IP_DST"},
        {{{"IP_SRC", "=~", "10\\.0\\..*"}}, "Bad filter value '10\\\\.0\\\\..*' for IP_SRC"},
        {{{"PROTOCOL", "=", "17) or (frame"}}, "Bad filter value '17) or (frame' for PROTOCOL"},
        {{{"PROTOCOL", "=", "256"}}, "Bad filter value '256' for PROTOCOL"},
        {{{"PROTOCOL", "=", "-1"}}, "Bad filter value '-1' for PROTOCOL"},
        {{{"PROTOCOL", "=", "017"}}, "Bad filter value '017' for PROTOCOL"},
        {{{"PROTOCOL", "=", "0x"}}, "Bad filter value '0x' for PROTOCOL"},
        {{{"PROTOCOL", "=", "0x100"}}, "Bad filter value '0x100' for PROTOCOL"},
        {{{"PROTOCOL", "=", ""}}, "Bad filter value '' for PROTOCOL"},
        {{{"PROTOCOL", "=", "udp"}}, "Bad filter value 'udp' for PROTOCOL"},
        {{{"L4_DST_PORT", "=", "65536"}}, "Bad filter value '65536' for L4_DST_PORT"},
        {{{"L4_SRC_PORT", "=", "53 || 1"}}, "Bad filter value '53 || 1' for L4_SRC_PORT"},
        {{{"SRC_MAC", "=", "02:4e:56:00:00"}}, "Bad filter value '02:4e:56:00:00' for SRC_MAC"},
        {{{"DST_MAC", "=", "02:4e:56:00:00:0g"}}, "Bad filter value '02:4e:56:00:00:0g' for DST_MAC"},
        {{{"DST_MAC", "=", "02:4e-56:00:00:01"}}, "Bad filter value '02:4e-56:00:00:01' for DST_MAC"},
        {{{"PAYLOAD", "=", "a) or (b"}}, "Bad filter value 'a) or (b' for PAYLOAD"},
        {{{"PAYLOAD", "=", "a\nb"}}, "Bad filter value 'a\\nb' for PAYLOAD"},
        {{{"PROTOCOL", "=", "6"}, {"PROTOCOL", ") or (frame ==", "6"}},
         "Bad filter operator ') or (frame ==' for PROTOCOL"},
        {{{"L4_DST_PORT", "==", "53"}}, "Bad filter operator '==' for L4_DST_PORT"},
        {{{"HOST", "~", "x"}}, "Bad filter operator '~' for HOST"},
        {{{"IP_SRC", "10.0.0.1", "10.0.0.1"}}, "Bad filter operator '10.0.0.1' for IP_SRC"},
    };
    for (const Case& c : cases) {
        try {
            const std::string filter = translate(c.filters, false);
            ADD_FAILURE() << c.message << ": translated to " << filter;
        } catch (const BadDashboardFilter& bad) {
            EXPECT_STREQ(bad.what(), c.message);
        }
    }
    // Where the rules use neither, any operator and value will do.
    EXPECT_EQ(translate({{"L7_PROTO_DNS", "~~", "x) or (y"}, {"DISPLAY_FILTER", "?", "frame"}}), "((dns) && (frame))");
}

TEST_F(FilterTranslationTest, OperatorsAndInterface) {
    EXPECT_EQ(Grafana::tsharkOperator("="), "==");
    EXPECT_EQ(Grafana::tsharkOperator("=~"), "==");
    EXPECT_EQ(Grafana::tsharkOperator("!~"), "!=");
    EXPECT_EQ(Grafana::tsharkOperator(">="), ">=");
    EXPECT_EQ(Grafana::interfaceFilter({{"IP_SRC", "=", "a"}, {"INTERFACE", "=", "eth1"}, {"INTERFACE", "=", "eth2"}}),
              "eth1");
    EXPECT_EQ(Grafana::interfaceFilter({{"interface", "=", "eth1"}}), "");
}

TEST_F(FilterTranslationTest, MissingOrIncompleteRulesGiveNoFilter) {
    const std::vector<GrafanaFilter> filters = {{"IP_SRC", "=", "10.0.0.1"}};
    const struct {
        const char* content;  // nullptr: no file
        const char* line;
    } cases[] = {
        {nullptr, "ERROR: Unable to load filters file at: "},
        {"apply_field: [unclosed", "ERROR: Unable to load filters file at: "},
        {"apply_field: {}\napply_value: {}\n", ". The file is corrupted"},
        {"just text", ". The file is corrupted"},
    };
    for (const auto& c : cases) {
        const std::string path = folder_ / "rules.yaml";
        std::remove(path.c_str());
        if (c.content) {
            writeWholeFile(path, c.content);
        }
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(Grafana(path).toTsharkFilter(filters, false), "");
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find(path), std::string::npos) << out;
    }
}

TEST(DashboardArguments, WalkersCollectTheirArguments) {
    std::vector<GrafanaFilter> filters;
    const char* arguments[][2] = {
        {"var-Filters", "IP_SRC|=|10.0.0.1"}, {"var-filters", "IP_DST|=|10.0.0.2"}, {"var-Filters", "A|=~|x|y"},
        {"var-Filters", "plain"},              {"var-Filters", "K|v"},              {"var-Filters", nullptr},
        {"from", "now-1h"},
    };
    for (const auto& argument : arguments) {
        EXPECT_TRUE(collectUserFilters(filters, argument[0], argument[1]));
    }
    EXPECT_FALSE(collectUserFilters(filters, nullptr, "x"));
    ASSERT_EQ(filters.size(), 4u);
    const GrafanaFilter expected[] = {
        {"IP_SRC", "=", "10.0.0.1"}, {"A", "=~|x", "y"}, {"plain", "plain", "plain"}, {"K", "v", "v"}};
    for (size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].key + " " + filters[i].op + " " + filters[i].value,
                  expected[i].key + " " + expected[i].op + " " + expected[i].value);
    }

    std::vector<std::string> interfaces;
    for (const char* value : {"eth0", "All", "", "all"}) {
        EXPECT_TRUE(collectInterfaceFilters(interfaces, "var-esinterface", value));
    }
    EXPECT_TRUE(collectInterfaceFilters(interfaces, "var-interface", "eth9"));
    EXPECT_TRUE(collectInterfaceFilters(interfaces, "var-esinterface", nullptr));
    EXPECT_FALSE(collectInterfaceFilters(interfaces, nullptr, "eth9"));
    EXPECT_EQ(interfaces, (std::vector<std::string>{"eth0", "all"}));
}

// How many packets of a capture each display filter keeps, from one tshark
// run: its statistics count every filter's packets in one pass, where a run
// per filter would spend most of its time starting tshark.
std::vector<size_t> kept(const std::string& capture, const std::vector<std::string>& filters) {
    std::string statistics = "io,stat,0";
    for (const std::string& filter : filters) {
        EXPECT_EQ(filter.find(','), std::string::npos) << "a comma ends a filter of the statistics: " << filter;
        statistics += "," + filter;
    }
    const auto result = runTool({"tshark", "-r", capture, "-q", "-z", statistics});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The one row of the whole capture: "| 0.000 <> 9.000 | frames | bytes | frames | bytes ...".
    for (const std::string& line : nerivo::testing::lines(result.out)) {
        if (line.find("<>") == std::string::npos) {
            continue;
        }
        std::vector<size_t> counts;
        std::istringstream cells(line);
        std::string cell;
        for (int column = 0; std::getline(cells, cell, '|'); ++column) {
            // Column 0 is before the first bar, 1 the interval, then frames and bytes by turns.
            if (column >= 2 && column % 2 == 0) {
                counts.push_back(std::stoul(cell));
            }
        }
        EXPECT_EQ(counts.size(), filters.size()) << line;
        return counts;
    }
    ADD_FAILURE() << "no statistics row:\n" << result.out;
    return std::vector<size_t>(filters.size(), 0);
}

TEST_F(FilterTranslationTest, TsharkSelectsWhatTheDashboardAsked) {
    const std::string capture = emulatorDump(folder_);
    // Each translated filter against the filter written by hand.
    const struct {
        std::vector<GrafanaFilter> filters;
        bool bidirectional;
        const char* byHand;
    } cases[] = {
        {{{"IP_SRC", "=", "10.0.0.13"}}, false, "ip.src == 10.0.0.13"},
        {{{"IP_SRC", "=", "10.0.0.13"}}, true, "ip.src == 10.0.0.13 || ip.dst == 10.0.0.13"},
        {{{"L4_DST_PORT", "!=", "5201"}}, false, "tcp.dstport != 5201 || udp.dstport != 5201"},
        {{{"PROTOCOL", "=", "6"}, {"IP_DST", "!=", "10.0.1.23"}}, false, "tcp && ip.dst != 10.0.1.23"},
        {{{"PAYLOAD", "=~", "WXYZ\\. N"}}, false, "frame matches \"wxyz\\\\. n\""},
        {{{"PAYLOAD", "!~", "wxyz"}}, false, "!(frame matches \"wxyz\")"},
        {{{"IP_SRC", "=~", "10.0.1.2"}}, false, "string(ip.src) matches \"10.0.1.2\""},
        {{{"DISPLAY_FILTER", "=", "UDP"}}, false, "udp"},
    };
    std::vector<std::string> filters = {"frame"};
    for (const auto& c : cases) {
        filters.push_back(translate(c.filters, c.bidirectional));
        filters.push_back(c.byHand);
    }
    const std::vector<size_t> counts = kept(capture, filters);
    ASSERT_EQ(counts.size(), filters.size());
    const size_t all = counts[0];
    ASSERT_GT(all, 20u);
    size_t selective = 0;
    for (size_t i = 1; i + 1 < counts.size(); i += 2) {
        EXPECT_EQ(counts[i], counts[i + 1]) << filters[i] << " against " << filters[i + 1];
        selective += counts[i] > 0 && counts[i] < all;
    }
    EXPECT_GT(selective, 4u);
}

TEST(ShippedRules, EverySectionWithoutTheInterfaceKey) {
    const YAML::Node rules = YAML::LoadFile(CORVANE_RULES_FILE);
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value", "apply_field", "apply_value",
                                "tcp_or_udp", "ipv4_or_ipv6"}) {
        ASSERT_TRUE(rules[section] && rules[section].IsMap()) << section;
        EXPECT_FALSE(rules[section]["INTERFACE"]) << section;
    }
    for (const char* key : {"L4_SRC_PORT", "L4_DST_PORT"}) {
        EXPECT_TRUE(rules["tcp_or_udp"][key]) << key;
    }
    for (const char* key : {"IP_SRC", "IP_DST"}) {
        EXPECT_TRUE(rules["ipv4_or_ipv6"][key]) << key;
    }
    // Every field the file names is one tshark knows: one run takes them
    // all, and tshark names the first it does not know.
    TempFolder folder;
    const std::string capture = text2pcap(folder, "one.pcapng", {{"1700000000.5", ethernetFrame(60, 1)}});
    std::string everyField;
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value", "apply_field"}) {
        for (const auto& entry : rules[section]) {
            everyField += (everyField.empty() ? "(" : " || (") + entry.second.as<std::string>() + ")";
        }
    }
    ASSERT_FALSE(everyField.empty());
    const auto result = runTool({"tshark", "-r", capture, "-Y", everyField});
    EXPECT_EQ(result.exitStatus, 0) << everyField << ": " << result.err;
}

// The largest value each kind takes, and texts with what a literal must hold.
std::vector<std::string> goodValues(const FieldValues& values) {
    switch (values.kind) {
        case ValueKind::Number: return {std::to_string(values.maximum), "0"};
        case ValueKind::Mac: return {"02:4E:56:00:00:01", "ff-ff-ff-ff-ff-ff"};
        case ValueKind::Address: return {"10.0.0.1", "fe80::1"};
        case ValueKind::Text: return {"Mozilla/5.0 (X11; \"x\")\\", "http", ""};
        case ValueKind::Word: break;
    }
    return {};
}

TEST(ShippedRules, EveryComparedFieldHasAKindWhoseValuesTsharkTakes) {
    const YAML::Node rules = YAML::LoadFile(CORVANE_RULES_FILE);
    std::vector<GrafanaFilter> filters = {
        {"L4_SRC_PORT", "=", "65535"}, {"L4_DST_PORT", "<", "0x50"}, {"IP_SRC", "!=", "10.0.0.1"},
        {"IP_DST", "=", "fe80::1"},    {"IP_DST", "!~", "10.0.0.1"},
    };
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value"}) {
        for (const auto& entry : rules[section]) {
            const std::string key = entry.first.as<std::string>();
            const FieldValues values = valuesOfField(entry.second.as<std::string>());
            EXPECT_NE(values.kind, ValueKind::Word) << key << ": a field of no known kind";
            for (const std::string& value : goodValues(values)) {
                filters.push_back({key, "=", value});
            }
            filters.push_back({key, "=~", "^1"});
        }
    }
    // One run takes every term, each alone and in both directions; tshark
    // names the first it does not take.
    const Grafana grafana(CORVANE_RULES_FILE);
    std::string everyTerm;
    for (const GrafanaFilter& filter : filters) {
        for (bool bidirectional : {false, true}) {
            const std::string term = grafana.toTsharkFilter({filter}, bidirectional);
            EXPECT_NE(term, "") << filter.key << filter.op << filter.value;
            everyTerm += (everyTerm.empty() ? "" : " || ") + term;
        }
    }
    TempFolder folder;
    const std::string capture = text2pcap(folder, "one.pcapng", {{"1700000000.5", ethernetFrame(60, 1)}});
    const auto result = runTool({"tshark", "-r", capture, "-Y", everyTerm});
    EXPECT_EQ(result.exitStatus, 0) << everyTerm << ": " << result.err;
}

}  // namespace
