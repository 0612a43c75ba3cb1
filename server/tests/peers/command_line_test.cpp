// Command-line texts by the Windows rules: what a value becomes in quotes
// and what a text splits into.

#include "peers/command_line.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, QuotedValuesSplitBackUnchanged) {
    const std::vector<std::string> values = {
        "", "plain", "two words", "C:\\Program Files\\x\\", "ends\\\\", "a\\\"b", "\"", "tab\there", "semi;colon",
    };
    for (const std::string& value : values) {
        const std::string quoted = quoteArgument(value);
        EXPECT_EQ(splitCommandLine("prog " + quoted + " next"), (std::vector<std::string>{"prog", value, "next"}))
            << quoted;
    }
    EXPECT_EQ(quoteArgument("C:\\dir\\"), "\"C:\\dir\\\\\"");
    EXPECT_EQ(quoteArgument("a\\b"), "\"a\\b\"");
}

TEST(CommandLineTest, BackslashesCountOnlyBeforeAQuote) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"a\\\\b c", {"a\\\\b", "c"}},
        {"\"a\\\\\" c", {"a\\", "c"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"  spaced\t\tout  ", {"spaced", "out"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"unclosed rest", {"unclosed rest"}},
        {"trailing\\", {"trailing\\"}},
        {"", {}},
    };
    for (const auto& [line, arguments] : cases) {
        EXPECT_EQ(splitCommandLine(line), arguments) << line;
    }
}

}  // namespace
