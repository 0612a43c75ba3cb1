// The shared object's dynamic symbols are the header's exports, no more and
// no fewer: nothing of the library's insides becomes part of its interface.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>

namespace {

std::set<std::string> declaredExports() {
    std::ifstream header(NERIVO_API_HEADER_PATH);
    const std::regex declaration(R"(^NERIVO_API_EXPORT\s+[\w\s\*]+?\b(Nerivo\w+)\s*\()");
    std::set<std::string> names;
    std::string line;
    while (std::getline(header, line)) {
        std::smatch match;
        if (std::regex_search(line, match, declaration)) {
            names.insert(match[1]);
        }
    }
    return names;
}

std::set<std::string> definedDynamicSymbols() {
    const std::string command = std::string("nm -D --defined-only --format=posix ") + NERIVO_API_LIBRARY_PATH;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::set<std::string> names;
    char line[4096];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        names.insert(text.substr(0, text.find(' ')));
    }
    return names;
}

TEST(SharedObject, ExportsTheFiftyFourFunctionsAndNothingElse) {
    const std::set<std::string> declared = declaredExports();
    EXPECT_EQ(declared.size(), 54u);
    EXPECT_EQ(definedDynamicSymbols(), declared);
}

}  // namespace
