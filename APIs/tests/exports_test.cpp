// The shared object's dynamic symbols are the header's exports, no more and
// no fewer: nothing of the library's insides becomes part of its interface.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace {

// The function names of the header's "NERIVO_API_EXPORT type name(" lines.
std::set<std::string> declaredExports() {
    std::ifstream header(NERIVO_API_HEADER_PATH);
    const std::string marker = "NERIVO_API_EXPORT ";
    std::set<std::string> names;
    std::string line;
    while (std::getline(header, line)) {
        const size_t parenthesis = line.find('(');
        if (line.rfind(marker, 0) != 0 || parenthesis == std::string::npos) {
            continue;
        }
        size_t start = parenthesis;
        while (start > 0 && (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) {
            --start;
        }
        names.insert(line.substr(start, parenthesis - start));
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
