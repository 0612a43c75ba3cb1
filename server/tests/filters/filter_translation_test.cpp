// Dashboard filters to tshark display filters: the rules, the request
// walkers, and real tshark running every filter produced here.

#include "filters/filter_values.h"
#include "filters/grafana.h"

#include "capture_files/capture_fixture.h"
#include "dashboard_traffic.h"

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
  TTL: ip.ttl
  HOST: http.host
  SHOUTED_HOST: HTTP.Host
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

// Gives each test a fresh temporary folder holding kRules and translates against that file, with a
// new Grafana object for every translate() call.
class FilterTranslationTest : public ::testing::Test {
protected:
    void SetUp() override { writeWholeFile(rules_, kRules); }

    std::string translate(const std::vector<GrafanaFilter>& filters, bool bidirectional = false) const {
        return Grafana(rules_).toTsharkFilter(filters, bidirectional);
    }

    // Must stay ahead of rules_, whose initializer uses it: members are initialized in the order
    // of declaration.
    TempFolder folder_;
    std::string rules_ = folder_ / "grafana_to_tshark.yaml";
};

// Each filter with a rule becomes one parenthesized term, the terms are joined by && and the whole
// is wrapped once more. A filter whose key no section holds adds no term, and without terms the
// result is empty: ip_src with INTERFACE gives an empty text, ip_src with PROTOCOL 17 just the
// protocol term. Keys are matched with their case, so ip_src is not IP_SRC.
TEST_F(FilterTranslationTest, TermsByRule) {
    struct Case {
        std::vector<GrafanaFilter> filters;
        bool bidirectional;
        const char* expected;
    };
    // The section a key stands in decides its term. SRC_MAC also stands in the bidirectional
    // section, so with that flag eth.src becomes eth.addr, whereas DST_MAC has no entry there and
    // stays eth.dst. A port gives a tcp and a udp term joined by ||, and an address picks ip or
    // ipv6 by its own form. A pattern has no such form, so it asks both protocols.
    const Case cases[] = {
        {{{"IP_SRC", "=", "10.0.0.1"}}, false, "((ip.src==10.0.0.1))"},
        {{{"IP_SRC", "=", "10.0.0.1"}}, true, "((ip.addr==10.0.0.1))"},
        {{{"IP_DST", "!=", "FE80::1"}}, false, "((ipv6.dst!=FE80::1))"},
        {{{"IP_SRC", "=", "10.0.0.0/8"}}, false, "((ip.src==10.0.0.0/8))"},
        {{{"IP_DST", "!=", "fe80::/10"}}, true, "((ipv6.addr!=fe80::/10))"},
        {{{"L4_DST_PORT", "!=", "53"}}, false, "((tcp.dstport!=53||udp.dstport!=53))"},
        {{{"L4_SRC_PORT", "<", "1024"}}, true, "((tcp.port<1024||udp.port<1024))"},
        {{{"OTHER_PORT", "=", "1"}}, false, "(())"},
        {{{"SRC_MAC", "=", "02:4E:56:00:00:01"}}, false, "((eth.src==02:4E:56:00:00:01))"},
        {{{"SRC_MAC", "=", "02:4e:56:00:00:01"}}, true, "((eth.addr==02:4e:56:00:00:01))"},
        {{{"DST_MAC", "=", "02:4e:56:00:00:01"}}, true, "((eth.dst==02:4e:56:00:00:01))"},
        {{{"L7_PROTO_DNS", "!=", "ignored"}}, false, "((dns))"},
        // A raw filter is tshark's own syntax, handed on as it is.
        {{{"DISPLAY_FILTER", "=", "http.host == \"Example.com\""}}, false, "((http.host == \"Example.com\"))"},
        {{{"PROTOCOL", "=", "6"}, {"IP_DST", "=", "10.0.1.2"}}, false, "((ip.proto==6) && (ip.dst==10.0.1.2))"},
        {{{"PROTOCOL", "<=", "0x11"}}, false, "((ip.proto<=0x11))"},
        {{{"SRC_MAC", "!=", "02-4E-56-00-00-01"}}, false, "((eth.src!=02-4E-56-00-00-01))"},
        {{{"PAYLOAD", "=", "Abc_1.2:3-4"}}, false, "((frame==Abc_1.2:3-4))"},
        // Protocol numbers by the names tshark gives them.
        {{{"PROTOCOL", "=", "tcp"}}, false, R"(((ip.proto=="tcp")))"},
        {{{"PROTOCOL", "!=", "IPv6-ICMP"}}, false, R"(((ip.proto!="IPv6-ICMP")))"},
        // Texts are string literals, whatever they hold, and keep their
        // case; field names of the rules file are tshark's, in lower case.
        {{{"HOST", "=", "Example.com"}}, false, R"(((http.host=="Example.com")))"},
        {{{"SHOUTED_HOST", "=", "Example.com"}}, false, R"(((http.host=="Example.com")))"},
        {{{"HOST", "!=", "a\") or (frame\n"}}, false, R"(((http.host!="a\") or (frame\x0a")))"},
        {{{"DISPLAY_FILTER", "=", "ip) || (udp"}}, false, "((ip) || (udp))"},
        {{{"ip_src", "=", "10.0.0.1"}, {"INTERFACE", "=", "eth0"}}, false, ""},
        {{{"ip_src", "=", "10.0.0.1"}, {"PROTOCOL", "=", "17"}}, false, "((ip.proto==17))"},
        {{}, false, ""},
        // Patterns stay patterns.
        // Patterns stay patterns, on the text of MACs, numbers and
        // addresses (of either protocol); "!~" asks for the field, as "!="
        // does.
        {{{"DST_MAC", "=~", "^02:4E.*:0[12]$"}}, false, R"(((string(eth.dst) matches "^02:4E.*:0[12]$")))"},
        {{{"DST_MAC", "!~", R"(a"b\.)"}}, false, R"((((eth.dst && !(string(eth.dst) matches "a\"b\\.")))))"},
        {{{"IP_SRC", "=~", "^10\\.0\\."}}, false,
         R"(((string(ip.src) matches "^10\\.0\\."||string(ipv6.src) matches "^10\\.0\\.")))"},
        {{{"IP_DST", "!~", "^fe80:"}}, true,
         R"((((ip.addr && !(string(ip.addr) matches "^fe80:"))||(ipv6.addr && !(string(ipv6.addr) matches "^fe80:")))))"},
        {{{"PROTOCOL", "=~", "^1[0-9]$"}}, false, R"(((string(ip.proto) matches "^1[0-9]$")))"},
        {{{"HOST", "!~", "^www\\."}}, false, R"((((http.host && !(http.host matches "^www\\.")))))"},
        {{{"L4_DST_PORT", "!~", "53"}}, false,
         R"((((tcp.dstport && !(string(tcp.dstport) matches "53"))||(udp.dstport && !(string(udp.dstport) matches "53")))))"},
    };
    for (const Case& c : cases) {
        std::string what;
        for (const GrafanaFilter& f : c.filters) {
            what += f.key + f.op + f.value + " ";
        }
        EXPECT_EQ(translate(c.filters, c.bidirectional), c.expected) << what << (c.bidirectional ? "(bidirectional)" : "");
    }
}

// One filter that does not fit refuses the whole request: the fitting PROTOCOL 6 ahead of a bad
// operator does not give a partial filter. The message names the key and the value or operator as
// the dashboard sent them, except that a line feed is written as \n, which keeps the message on
// one line.
TEST_F(FilterTranslationTest, FiltersThatDoNotFitTheirFieldAreRefused) {
    struct Case {
        std::vector<GrafanaFilter> filters;
        const char* message;
    };
    // Several values lie just beyond a limit: 256 for a protocol, 65536 for a port, 33 and 129 for
    // the prefix lengths. A number is decimal without a leading zero or hexadecimal with digits,
    // so 017 and a bare 0x are refused. The name tcp fits PROTOCOL, as the table above shows, but
    // not TTL. A MAC needs six groups with one kind of separator.
    const Case cases[] = {
        {{{"IP_SRC", "=", "notanip"}, {"L7_PROTO_DNS", "=", ""}}, "Bad filter value 'notanip' for IP_SRC"},
        {{{"IP_DST", "=", "10.0.0.256"}}, "Bad filter value '10.0.0.256' for IP_DST"},
        {{{"IP_DST", "=", "10.0.0.0/33"}}, "Bad filter value '10.0.0.0/33' for IP_DST"},
        {{{"IP_DST", "=", "10.0.0.0/"}}, "Bad filter value '10.0.0.0/' for IP_DST"},
        {{{"IP_DST", "=", "10.0.0.0/+8"}}, "Bad filter value '10.0.0.0/+8' for IP_DST"},
        {{{"IP_SRC", "!=", "fe80::/129"}}, "Bad filter value 'fe80::/129' for IP_SRC"},
        {{{"IP_SRC", "=", "fe80::/10) or (frame"}}, "Bad filter value 'fe80::/10) or (frame' for IP_SRC"},
        {{{"PROTOCOL", "=", "17) or (frame"}}, "Bad filter value '17) or (frame' for PROTOCOL"},
        {{{"PROTOCOL", "=", "256"}}, "Bad filter value '256' for PROTOCOL"},
        {{{"PROTOCOL", "=", "-1"}}, "Bad filter value '-1' for PROTOCOL"},
        {{{"PROTOCOL", "=", "017"}}, "Bad filter value '017' for PROTOCOL"},
        {{{"PROTOCOL", "=", "0x"}}, "Bad filter value '0x' for PROTOCOL"},
        {{{"PROTOCOL", "=", "0x100"}}, "Bad filter value '0x100' for PROTOCOL"},
        {{{"PROTOCOL", "=", ""}}, "Bad filter value '' for PROTOCOL"},
        {{{"PROTOCOL", "=", "-udp"}}, "Bad filter value '-udp' for PROTOCOL"},
        {{{"PROTOCOL", "=", "udp\" or \"tcp"}}, "Bad filter value 'udp\" or \"tcp' for PROTOCOL"},
        {{{"TTL", "=", "tcp"}}, "Bad filter value 'tcp' for TTL"},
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
            // Reached only when nothing was thrown; an exception of another type passes the
            // handler and fails the test by itself.
            ADD_FAILURE() << c.message << ": translated to " << filter;
        } catch (const BadDashboardFilter& bad) {
            EXPECT_STREQ(bad.what(), c.message);
        }
    }
    // Where the rules use neither, any operator and value will do.
    EXPECT_EQ(translate({{"L7_PROTO_DNS", "~~", "x) or (y"}, {"DISPLAY_FILTER", "?", "frame"}}), "((dns) && (frame))");
}

// tsharkOperator() alone maps the pattern operators to == and !=, so the "matches" of a pattern
// term in the table above does not come from it.
TEST_F(FilterTranslationTest, OperatorsAndInterface) {
    EXPECT_EQ(Grafana::tsharkOperator("="), "==");
    EXPECT_EQ(Grafana::tsharkOperator("=~"), "==");
    EXPECT_EQ(Grafana::tsharkOperator("!~"), "!=");
    EXPECT_EQ(Grafana::tsharkOperator(">="), ">=");
    // The first INTERFACE wins over later ones, and other keys are passed over. As with the rules,
    // a key in lower case does not count, and without a match the result is empty.
    EXPECT_EQ(Grafana::interfaceFilter({{"IP_SRC", "=", "a"}, {"INTERFACE", "=", "eth1"}, {"INTERFACE", "=", "eth2"}}),
              "eth1");
    EXPECT_EQ(Grafana::interfaceFilter({{"interface", "=", "eth1"}}), "");
}

// A file that cannot be read or parsed and one that parses but lacks sections give different lines
// on standard output, each with the path. Both leave the translation empty instead of throwing.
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
        // Each round starts without the last round's file; otherwise a nullptr case placed later
        // in the table would read old content. In the first round there is nothing to remove, and
        // the result is ignored.
        std::remove(path.c_str());
        if (c.content) {
            writeWholeFile(path, c.content);
        }
        ::testing::internal::CaptureStdout();
        // Building the object and translating both happen under capture, so the line is caught
        // whichever of them prints it.
        EXPECT_EQ(Grafana(path).toTsharkFilter(filters, false), "");
        // Ends this capture; googletest allows one at a time, so the next round could not start
        // another without it.
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find(path), std::string::npos) << out;
    }
}

// Both walkers get one request argument per call and append to the caller's vector. Of the calls
// here, those without a name return false; an argument they do not use, or one with no value,
// returns true and adds nothing.
TEST(DashboardArguments, WalkersCollectTheirArguments) {
    std::vector<GrafanaFilter> filters;
    // The text is cut at its first two bars and the rest is the value, so A|=~|x|y keeps x|y. With
    // fewer bars the last piece stands in for the missing ones: K|v gives v as operator and value,
    // and plain fills all three. The argument name is compared with its case, so var-filters adds
    // nothing, and six of the nine arguments remain.
    const char* arguments[][2] = {
        {"var-Filters", "IP_SRC|=|10.0.0.1"}, {"var-filters", "IP_DST|=|10.0.0.2"}, {"var-Filters", "A|=~|x|y"}, {"var-Filters", "B|=~|^(6|17)$"},
        {"var-Filters", "plain"},              {"var-Filters", "K|v"},              {"var-Filters", "E||v|"},
        {"var-Filters", nullptr},
        {"from", "now-1h"},
    };
    for (const auto& argument : arguments) {
        EXPECT_TRUE(collectUserFilters(filters, argument[0], argument[1]));
    }
    EXPECT_FALSE(collectUserFilters(filters, nullptr, "x"));
    // Asserted, as the loop below indexes expected by the size of filters.
    ASSERT_EQ(filters.size(), 6u);
    const GrafanaFilter expected[] = {{"IP_SRC", "=", "10.0.0.1"}, {"A", "=~", "x|y"},         {"B", "=~", "^(6|17)$"},
                                      {"plain", "plain", "plain"}, {"K", "v", "v"}, {"E", "", "v|"}};
    for (size_t i = 0; i < filters.size(); ++i) {
        EXPECT_EQ(filters[i].key + " " + filters[i].op + " " + filters[i].value,
                  expected[i].key + " " + expected[i].op + " " + expected[i].value);
    }

    std::vector<std::string> interfaces;
    // Only eth0 and the lower-case "all" are kept: an empty value and the exact text "All" add
    // nothing.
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
    // The interval 0 makes tshark treat the whole capture as one interval, hence one row.
    std::string statistics = "io,stat,0";
    for (const std::string& filter : filters) {
        EXPECT_EQ(filter.find(','), std::string::npos) << "a comma ends a filter of the statistics: " << filter;
        statistics += "," + filter;
    }
    const auto result = runTool({"tshark", "-r", capture, "-q", "-z", statistics});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The one row of the whole capture: "| 0.000 <> 9.000 | frames | bytes | frames | bytes ...".
    for (const std::string& line : nerivo::testing::lines(result.out)) {
        // The data row writes its interval with <>; title and border lines have none and are
        // passed over.
        if (line.find("<>") == std::string::npos) {
            continue;
        }
        std::vector<size_t> counts;
        std::istringstream cells(line);
        std::string cell;
        // For | 0 <> 9 | 11 | 900 | 3 | 250 | the cells are an empty one, the interval, 11, 900, 3
        // and 250. The even columns from 2 on give 11 and 3, one count per filter. stoul skips the
        // blanks that pad a cell.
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
    // One zero per filter keeps the size the callers assert, so they can go on to their own
    // checks.
    return std::vector<size_t>(filters.size(), 0);
}

TEST_F(FilterTranslationTest, TsharkSelectsWhatTheDashboardAsked) {
    const std::string capture = emulatorDump(folder_);
    // Each translated filter against the filter written by hand.
    const struct {
        std::vector<GrafanaFilter> filters;
        bool bidirectional;
        // A backslash meant for the regular expression is doubled in a tshark string and once more
        // in C++, hence four in the pattern below. matches ignores case by default, so wxyz finds
        // what WXYZ finds.
        const char* byHand;
    } cases[] = {
        {{{"IP_SRC", "=", "10.0.0.13"}}, false, "ip.src == 10.0.0.13"},
        {{{"IP_SRC", "=", "10.0.0.13"}}, true, "ip.src == 10.0.0.13 || ip.dst == 10.0.0.13"},
        {{{"L4_DST_PORT", "!=", "5201"}}, false, "tcp.dstport != 5201 || udp.dstport != 5201"},
        {{{"PROTOCOL", "=", "6"}, {"IP_DST", "!=", "10.0.1.23"}}, false, "tcp && ip.dst != 10.0.1.23"},
        {{{"PAYLOAD", "=~", "WXYZ\\. N"}}, false, "frame matches \"wxyz\\\\. n\""},
        {{{"PAYLOAD", "!~", "wxyz"}}, false, "!(frame matches \"wxyz\")"},
        {{{"IP_SRC", "=~", "10.0.1.2"}}, false, "string(ip.src) matches \"10.0.1.2\""},
        {{{"DISPLAY_FILTER", "=", "udp"}}, false, "udp"},
    };
    // Every packet has a frame, so the first count is the size of the capture. The pairs follow,
    // the translated filter at an odd index and the one by hand right after it.
    std::vector<std::string> filters = {"frame"};
    for (const auto& c : cases) {
        filters.push_back(translate(c.filters, c.bidirectional));
        filters.push_back(c.byHand);
    }
    const std::vector<size_t> counts = kept(capture, filters);
    ASSERT_EQ(counts.size(), filters.size());
    const size_t all = counts[0];
    ASSERT_GT(all, 20u);
    // Counts the cases that keep some packets but not all. Two filters that both keep nothing, or
    // everything, would agree without proving much, so more than four of the eight must select.
    size_t selective = 0;
    for (size_t i = 1; i + 1 < counts.size(); i += 2) {
        EXPECT_EQ(counts[i], counts[i + 1]) << filters[i] << " against " << filters[i + 1];
        selective += counts[i] > 0 && counts[i] < all;
    }
    EXPECT_GT(selective, 4u);
}

// INTERFACE belongs to interfaceFilter(), which reads it straight from the request's filters; a
// rule for it would also put a term for it into the packet filter.
TEST(ShippedRules, EverySectionWithoutTheInterfaceKey) {
    const YAML::Node rules = YAML::LoadFile(CORVANE_RULES_FILE);
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value", "apply_field", "apply_value",
                                "tcp_or_udp", "ipv4_or_ipv6"}) {
        // Asserted, because the lookups that follow need a map. On the const node a missing key
        // gives a node that tests false, and nothing is added to the rules.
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
    // One frame is enough: tshark checks the filter before it reads packets, and how many match
    // does not matter.
    const std::string capture = text2pcap(folder, "one.pcapng", {{"1700000000.5", ethernetFrame(60, 1)}});
    std::string everyField;
    // In these sections the value of an entry is a field name. A bare name in parentheses asks
    // whether the field is present, and || joins them into one filter.
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value", "apply_field"}) {
        for (const auto& entry : rules[section]) {
            everyField += (everyField.empty() ? "(" : " || (") + entry.second.as<std::string>() + ")";
        }
    }
    // An empty filter would be accepted and prove nothing.
    ASSERT_FALSE(everyField.empty());
    const auto result = runTool({"tshark", "-r", capture, "-Y", everyField});
    EXPECT_EQ(result.exitStatus, 0) << everyField << ": " << result.err;
}

// The largest value each kind takes, and texts with what a literal must hold.
std::vector<std::string> goodValues(const FieldValues& values) {
    switch (values.kind) {
        case ValueKind::Number:
            // Tries the limit itself, which the refusal test steps over with 256 for a protocol.
            // Fields that take names get one as well, here in upper case.
            if (values.named) {
                return {std::to_string(values.maximum), "0", "UDP"};
            }
            return {std::to_string(values.maximum), "0"};
        case ValueKind::Mac: return {"02:4E:56:00:00:01", "ff-ff-ff-ff-ff-ff"};
        case ValueKind::Address: return {"10.0.0.1", "fe80::1", "10.0.0.0/8", "FE80::/10"};
        // The quote and the final backslash must be escaped in the literal: a bare backslash at
        // the end would take the closing quote with it. The empty text must give a literal too.
        case ValueKind::Text: return {"Mozilla/5.0 (X11; \"x\")\\", "http", ""};
        case ValueKind::Word: break;
    }
    return {};
}

// Builds its filters from the shipped rules, so a field added to the two sections walked here is
// tested without a change to the test. valuesOfField() gives Word for a name it does not know,
// which counts as an error here.
TEST(ShippedRules, EveryComparedFieldHasAKindWhoseValuesTsharkTakes) {
    const YAML::Node rules = YAML::LoadFile(CORVANE_RULES_FILE);
    // Ports and addresses are listed by hand, since their sections are not walked below.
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
            // Patterns on MACs and numbers are translated with string() around the field, so each
            // field gets a pattern besides its values.
            filters.push_back({key, "=~", "^1"});
        }
    }
    // One run takes every term, each alone and in both directions; tshark
    // names the first it does not take.
    const Grafana grafana(CORVANE_RULES_FILE);
    std::string everyTerm;
    for (const GrafanaFilter& filter : filters) {
        // A key may take its field from a different section when bidirectional, so both
        // translations are run.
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

// Every key of the shipped rules, as the dashboard sends it ("key|op|value"),
// against the display filter a person would write for it: tshark keeps the
// same number of packets of a capture that has something for each.
TEST(ShippedRules, DashboardFiltersKeepThePacketsTsharkKeeps) {
    // The dashboard text goes through collectUserFilters(), so it must have the form key|op|value,
    // while byHand reaches tshark unchanged. Neither may bring a comma into a filter, as kept()
    // separates the filters with commas.
    struct Case {
        const char* dashboard;
        bool bidirectional;
        const char* byHand;
    };
    // A comparison with != keeps only packets that have the field, so several filters by hand ask
    // for it too: DST_VLAN != 100 keeps the frame in VLAN 200 but no untagged one. The numbers
    // follow the capture: 24 is 0x018, the push and ack bits, and SRC_TOS above 0 finds the two
    // packets sent with 0x10 and 0xb8.
    const Case cases[] = {
        {"SRC_MAC|=|02:4E:56:00:00:01", false, "eth.src == 02:4e:56:00:00:01"},
        {"SRC_MAC|=|02:4e:56:00:00:01", true, "eth.src == 02:4e:56:00:00:01 || eth.dst == 02:4e:56:00:00:01"},
        {"DST_MAC|=|ff-ff-ff-ff-ff-ff", false, "eth.dst == ff:ff:ff:ff:ff:ff"},
        {"DST_MAC|!=|aa:bb:cc:00:00:01", true, "!(eth.addr == aa:bb:cc:00:00:01)"},
        // A MAC pattern matches the MAC's text, not its bytes.
        {"DST_MAC|=~|^aa:bb", false, "string(eth.dst) matches \"^aa:bb\""},
        {"DST_MAC|=~|^AA:BB:CC:00:00:0[12]$", false, "string(eth.dst) matches \"^AA:BB:CC:00:00:0[12]$\""},
        {"DST_MAC|!~|^aa:bb", false, "!(string(eth.dst) matches \"^aa:bb\")"},
        {"SRC_VLAN|=|100", false, "vlan.id == 100"},
        {"SRC_VLAN|=|200", true, "vlan.id == 200"},
        {"DST_VLAN|!=|100", false, "vlan && vlan.id != 100"},
        {"DST_VLAN|=|100", true, "vlan.id == 100"},
        {"VLAN_ID|>|150", false, "vlan.id > 150"},
        {"PROTOCOL|=|6", false, "tcp && ip"},
        // Names tshark knows stand for the numbers, in any case.
        {"PROTOCOL|=|tcp", false, "ip.proto == 6"},
        {"PROTOCOL|=|UDP", false, "ip.proto == 17"},
        {"PROTOCOL|!=|icmp", false, "ip && !icmp"},
        // The value is all that follows the second '|'.
        {"PROTOCOL|=~|^(6|17)$", false, "ip.proto == 6 || ip.proto == 17"},
        {"IP_PROTOCOL_VERSION|=|4", false, "ip"},
        {"SRC_TOS|=|0x10", false, "ip.dsfield == 16"},
        {"SRC_TOS|>|0", false, "ip.dsfield.dscp > 0 || ip.dsfield.ecn > 0"},
        {"IPV4_TTL|<|64", false, "ip.ttl <= 63"},
        {"IPV4_TTL|=~|^(1|255)$", false, "ip.ttl == 1 || ip.ttl == 255"},
        {"FRAME_LENGTH|>|100", false, "frame.len > 100"},
        {"TCP_FLAGS|=|0x002", false, "tcp.flags.syn == 1 && tcp.flags.ack == 0"},
        {"TCP_FLAGS|=|24", false, "tcp.flags.push == 1 && tcp.flags.ack == 1"},
        {"ICMP_TYPE|=|8", false, "icmp.type == 8"},
        // Text values keep their case: tshark compares them as they are.
        {"HTTP_HOST|=|Example.com", false, "http.host == \"Example.com\""},
        {"HTTP_HOST|=|example.com", false, "http.host == \"example.com\""},
        {"HTTP_HOST|!=|Example.com", false, "http.host && !(http.host == \"Example.com\")"},
        {"HTTP_HOST|=~|^Example", false, "http.host matches \"^Example\""},
        {"HTTP_URL|=|/Upload", false, "http.request.uri == \"/Upload\""},
        {"HTTP_URL|=|/upload", false, "http.request.uri == \"/upload\""},
        {"HTTP_METHOD|=|GET", false, "http.request.method == \"GET\""},
        {"HTTP_METHOD|=|get", false, "http.request.method == \"get\""},
        {"HTTP_METHOD|!=|GET", false, "http.request && !(http.request.method == \"GET\")"},
        {"HTTP_RET_CODE|=|404", false, "http.response.code == 404"},
        {"HTTP_USER_AGENT|=|Mozilla/5.0 (X11)", false, "http.user_agent == \"Mozilla/5.0 (X11)\""},
        {"HTTP_USER_AGENT|=~|^curl/", false, "http.user_agent matches \"^curl/\""},
        {"DNS_QUERY|=|Www.Example.com", false, "dns.qry.name == \"Www.Example.com\""},
        {"DNS_QUERY|=|www.example.com", false, "dns.qry.name == \"www.example.com\""},
        {"DNS_QUERY|=~|\\.org$", false, "dns.qry.name matches \"\\\\.org$\""},
        {"TLS_SERVER_NAME|=|Secure.Example.net", false, "tls.handshake.extensions_server_name == \"Secure.Example.net\""},
        {"L7_PROTO_HTTP|=|", false, "http"},
        {"L7_PROTO_DNS|=|", false, "dns"},
        {"L7_PROTO_TLS|=|", false, "tls"},
        {"L7_PROTO_ICMP|=|", false, "icmp"},
        {"L7_PROTO_ARP|=|", false, "arp"},
        {"DISPLAY_FILTER|=|http.host == \"Example.com\"", false, "http.host == \"Example.com\""},
        {"DISPLAY_FILTER|=|udp || arp", false, "udp || arp"},
        {"L4_SRC_PORT|=|80", false, "tcp.srcport == 80 || udp.srcport == 80"},
        {"L4_SRC_PORT|=|80", true, "tcp.port == 80 || udp.port == 80"},
        {"L4_DST_PORT|!=|53", false, "(tcp && tcp.dstport != 53) || (udp && udp.dstport != 53)"},
        {"L4_DST_PORT|<|1024", true, "tcp.srcport < 1024 || tcp.dstport < 1024 || udp.srcport < 1024 || udp.dstport < 1024"},
        {"L4_DST_PORT|=~|^5", false, "string(tcp.dstport) matches \"^5\" || string(udp.dstport) matches \"^5\""},
        {"L4_DST_PORT|!~|^5", false,
         "(tcp && !(string(tcp.dstport) matches \"^5\")) || (udp && !(string(udp.dstport) matches \"^5\"))"},
        {"IP_SRC|=|10.0.0.1", false, "ip.src == 10.0.0.1"},
        {"IP_DST|=|10.0.0.1", true, "ip.src == 10.0.0.1 || ip.dst == 10.0.0.1"},
        {"IP_DST|=|FE80::3", true, "ipv6.src == fe80::3 || ipv6.dst == fe80::3"},
        // Networks, as tshark writes them.
        {"IP_SRC|=|10.0.0.0/8", false, "ip.src == 10.0.0.1 || ip.src == 10.0.0.2 || ip.src == 10.0.0.9"},
        {"IP_DST|=|2001:db8::/32", false, "ipv6.dst == 2001:db8::1 || ipv6.dst == 2001:db8::53"},
        {"IP_DST|!=|10.0.0.0/8", false, "ip && !(ip.dst == 10.0.0.0/8)"},
        // A pattern on an address matches the text of either protocol's.
        {"IP_SRC|=~|^10\\.0\\.", false, "string(ip.src) matches \"^10\\\\.0\\\\.\""},
        {"IP_SRC|=~|^fe80:", false, "string(ipv6.src) matches \"^fe80:\""},
        {"IP_SRC|=~|^(172\\.|fe80:)", true, "ip.addr == 172.16.0.1 || ipv6.addr == fe80::3"},
        {"IP_SRC|!~|^10\\.0\\.", false, "(ip && !(string(ip.src) matches \"^10\\\\.0\\\\.\")) || ipv6"},
    };

    // Every key the shipped rules name has its cases.
    const YAML::Node rules = YAML::LoadFile(CORVANE_RULES_FILE);
    for (const char* section : {"apply_field_value_bidirectional", "apply_field_value", "apply_field", "apply_value",
                                "tcp_or_udp", "ipv4_or_ipv6"}) {
        for (const auto& entry : rules[section]) {
            // The bar ends the key, so the case of a longer key that begins with the same text
            // cannot stand in for this one. rfind from position 0 accepts a match at the start
            // only.
            const std::string prefix = entry.first.as<std::string>() + "|";
            EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases),
                                    [&](const Case& c) { return std::string(c.dashboard).rfind(prefix, 0) == 0; }))
                << "no case for " << prefix << " of " << section;
        }
    }

    const Grafana grafana(CORVANE_RULES_FILE);
    // Index 0 counts all packets; case i then sits at 1 + 2 * i and 2 + 2 * i, so the second case
    // is at 3 and 4.
    std::vector<std::string> filters = {"frame"};
    for (const Case& c : cases) {
        // Fresh for each case, since collectUserFilters() appends.
        std::vector<GrafanaFilter> parsed;
        collectUserFilters(parsed, "var-Filters", c.dashboard);
        filters.push_back(grafana.toTsharkFilter(parsed, c.bidirectional));
        filters.push_back(c.byHand);
    }
    TempFolder folder;
    const std::string capture = folder / "dashboard.pcap";
    dashboard_traffic::writeCapture(capture);
    const std::vector<size_t> counts = kept(capture, filters);
    ASSERT_EQ(counts.size(), filters.size());
    // Shows that tshark read every frame written; otherwise the counts could agree over a shorter
    // capture.
    ASSERT_EQ(counts[0], dashboard_traffic::packets().size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const size_t translated = counts[1 + 2 * i];
        const size_t byHand = counts[2 + 2 * i];
        EXPECT_EQ(translated, byHand) << c.dashboard << (c.bidirectional ? " (bidirectional): " : ": ")
                                      << filters[1 + 2 * i] << " against " << c.byHand;
        // Cases that pick nothing show case-sensitivity; the rest must pick.
        const std::string dashboard = c.dashboard;
        const bool picksNothing = dashboard.find("|get") != std::string::npos ||
                                  dashboard.find("|/upload") != std::string::npos ||
                                  dashboard.find("|www.example.com") != std::string::npos;
        if (picksNothing) {
            EXPECT_EQ(byHand, 0u) << c.dashboard;
        } else {
            EXPECT_GT(byHand, 0u) << c.dashboard << ": the capture has nothing for it";
        }
    }
}

}  // namespace
