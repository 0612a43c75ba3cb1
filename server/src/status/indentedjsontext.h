#pragma once

// JSON text written straight into one string, byte for byte as
// nlohmann-json's dump(4, ' ', false, strict) writes the same document: four
// blanks per level, ": " after a key, texts as they are (invalid UTF-8 throws
// nlohmann::json::type_error). The document's objects are maps, so callers
// give each object's members in ascending key order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class IndentedJsonText {
public:
    explicit IndentedJsonText(size_t expectedSize = 0);

    // A container that receives nothing ends as "{}" or "[]", or as "null"
    // for one the document first sets to null and then fills member by member.
    void openObject(bool emptyAsNull = false);
    void openArray(bool emptyAsNull = false);
    void close();

    // The next value is this member's. name is written as it is.
    IndentedJsonText& key(const char* name);
    void text(std::string_view value);
    void number(int64_t value);
    void number(uint64_t value);
    void number(double value);
    void boolean(bool value);
    void null();

    std::string& result() { return text_; }

private:
    struct Level {
        bool array = false;
        bool emptyAsNull = false;
        size_t members = 0;
    };

    // What goes before a value: nothing after a key, else the separator and
    // the indentation of an array element.
    void beforeValue();
    void beforeMember();
    void open(bool array, bool emptyAsNull);
    template <class Integer>
    void appendInteger(Integer value);

    std::string text_;
    std::array<Level, 16> levels_{};
    size_t depth_ = 0;
    bool afterKey_ = false;
};
