// Second step of the form build, after uic: rewrite_form <uic output> <header>.
//
// uic fills a combo box by adding empty items in setupUi and naming them with
// setItemText in retranslateUi, so a second retranslateUi (a language change)
// renames whatever items the code has put in since. Our retranslateUi empties
// each such box and inserts its items afresh instead, which also makes the
// first item current again.
//
// It also stops the build on a table whose cells the form fills while its row
// or column count comes from a count property: uic then makes the cells
// before the count, the table stays 0 x 0 and retranslateUi crashes on the
// missing items. Such a table must take its counts from <row/> and <column/>
// entries.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct FormError {
    std::string text;
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Boxes whose items uic adds as plain empty items, with their item counts.
std::map<std::string, int> plainItemBoxes(const std::vector<std::string>& lines) {
    static const std::regex plainItem(R"(^\s*(\w+)->addItem\(QString\(\)\);$)");
    static const std::regex anyItem(R"(^\s*(\w+)->addItem\()");
    std::map<std::string, int> plain;
    std::set<std::string> others;
    std::smatch match;
    for (const std::string& line : lines) {
        if (std::regex_search(line, match, plainItem)) {
            ++plain[match[1]];
        } else if (std::regex_search(line, match, anyItem)) {
            others.insert(match[1]);
        }
    }
    for (const std::string& box : others) {
        if (plain.count(box) != 0) {
            throw FormError{box + " mixes plain items with items that carry an icon or data"};
        }
    }
    return plain;
}

void checkTableCounts(const std::vector<std::string>& lines) {
    static const std::regex cell(R"(^\s*(\w+)->setItem\()");
    static const std::regex bareCount(R"(^\s*(\w+)->set(Row|Column)Count\()");
    std::set<std::string> tablesWithCells;
    std::smatch match;
    for (const std::string& line : lines) {
        if (std::regex_search(line, match, cell)) {
            tablesWithCells.insert(match[1]);
        }
    }
    // Counts from <row/> and <column/> entries come guarded by an if on the
    // current count; only an unguarded one comes from a property.
    static const std::regex guard(R"(^\s*if \(\w+->(row|column)Count\(\) < \d+\)$)");
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i > 0 && std::regex_match(lines[i - 1], guard)) {
            continue;
        }
        if (std::regex_search(line, match, bareCount) && tablesWithCells.count(match[1]) != 0) {
            throw FormError{std::string(match[1]) + " fills cells but takes its " +
                            (match[2] == "Row" ? "row" : "column") +
                            " count from a property; give it <row/> and <column/> entries"};
        }
    }
}

std::vector<std::string> rewrite(const std::vector<std::string>& lines) {
    checkTableCounts(lines);
    const std::map<std::string, int> boxes = plainItemBoxes(lines);
    static const std::regex plainItem(R"(^\s*(\w+)->addItem\(QString\(\)\);$)");
    static const std::regex itemText(R"(^(\s*)(\w+)->setItemText\((\d+), (.*)\);$)");

    std::vector<std::string> out;
    std::smatch match;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (std::regex_search(lines[i], match, plainItem)) {
            continue;
        }
        if (!std::regex_match(lines[i], match, itemText) || boxes.count(match[2]) == 0) {
            out.push_back(lines[i]);
            continue;
        }
        const std::string indent = match[1];
        const std::string box = match[2];
        std::vector<std::string> texts;
        while (i < lines.size() && std::regex_match(lines[i], match, itemText) && match[2] == box) {
            if (std::stoul(match[3].str()) != texts.size()) {
                throw FormError{box + " names its items out of order"};
            }
            texts.push_back(match[4]);
            ++i;
        }
        --i;
        if (static_cast<int>(texts.size()) != boxes.at(box)) {
            throw FormError{box + " has " + std::to_string(boxes.at(box)) + " items but " +
                            std::to_string(texts.size()) + " texts"};
        }
        out.push_back(indent + box + "->clear();");
        out.push_back(indent + box + "->insertItems(0, QStringList()");
        for (const std::string& text : texts) {
            out.push_back(indent + " << " + text);
        }
        out.push_back(indent + ");");
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: rewrite_form <uic output> <header>\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "rewrite_form: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        for (const std::string& line : rewrite(linesOf(text))) {
            out << line << '\n';
        }
        if (!out) {
            std::cerr << "rewrite_form: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const FormError& error) {
        std::remove(argv[2]);
        std::cerr << "rewrite_form: " << argv[1] << ": " << error.text << "\n";
        return 1;
    }
    return 0;
}
