/*
 * Builds indented JSON by appending to one string, while a small stack remembers the kind and
 * member count of each open container. Every value passes through beforeValue, which writes the
 * separator and indentation it needs. Brackets come late: the opening one with the first member,
 * an empty container's pair in close. Each open needs its close, and the string is a whole
 * document only after the last one.
 */
#include "status/indentedjsontext.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

namespace {

// Texts that need neither escaping nor a UTF-8 check.
bool isPlainAscii(std::string_view value) {
    for (const char c : value) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

// The serializer's own writing of a scalar: escapes, UTF-8 check and the
// shortest form of a floating-point number that reads back the same.
void appendSerialized(std::string& text, const nlohmann::json& scalar) {
    nlohmann::detail::serializer<nlohmann::json> serializer(nlohmann::detail::output_adapter<char>(text), ' ',
                                                            nlohmann::json::error_handler_t::strict);
    serializer.dump(scalar, false, false, 0);
}

}  // namespace

IndentedJsonText::IndentedJsonText(size_t expectedSize) {
    text_.reserve(expectedSize);
}

void IndentedJsonText::openObject(bool emptyAsNull) {
    open(false, emptyAsNull);
}

void IndentedJsonText::openArray(bool emptyAsNull) {
    open(true, emptyAsNull);
}

void IndentedJsonText::open(bool array, bool emptyAsNull) {
    // Must run while depth_ still counts the parent, so that the comma is charged to the parent
    // and not to the new container.
    beforeValue();
    if (depth_ == levels_.size()) {
        throw std::length_error("JSON text nested too deeply");
    }
    levels_[depth_++] = Level{array, emptyAsNull, 0};
}

void IndentedJsonText::close() {
    // Popped first, so the closing bracket lines up with the parent: closing the second level
    // indents by 4 blanks.
    const Level level = levels_[--depth_];
    if (level.members == 0) {
        text_ += level.emptyAsNull ? "null" : (level.array ? "[]" : "{}");
        return;
    }
    text_ += '\n';
    text_.append(depth_ * 4, ' ');
    text_ += level.array ? ']' : '}';
}

void IndentedJsonText::beforeMember() {
    Level& level = levels_[depth_ - 1];
    if (level.members++ == 0) {
        text_ += level.array ? "[\n" : "{\n";
    } else {
        text_ += ",\n";
    }
    text_.append(depth_ * 4, ' ');
}

void IndentedJsonText::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
    } else if (depth_ > 0) {
        beforeMember();
    }
}

IndentedJsonText& IndentedJsonText::key(const char* name) {
    beforeMember();
    text_ += '"';
    text_ += name;
    text_ += "\": ";
    afterKey_ = true;
    return *this;
}

void IndentedJsonText::text(std::string_view value) {
    beforeValue();
    if (isPlainAscii(value)) {
        text_ += '"';
        text_ += value;
        text_ += '"';
    } else {
        appendSerialized(text_, nlohmann::json(value));
    }
}

template <class Integer>
void IndentedJsonText::appendInteger(Integer value) {
    beforeValue();
    // The longest 64-bit integer, sign included, takes 20 characters, so to_chars does not run out
    // of room.
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    text_.append(digits, written.ptr);
}

void IndentedJsonText::number(int64_t value) {
    appendInteger(value);
}

void IndentedJsonText::number(uint64_t value) {
    appendInteger(value);
}

void IndentedJsonText::number(double value) {
    beforeValue();
    // NaN and infinity come out as null, the library's own writing of them.
    appendSerialized(text_, nlohmann::json(value));
}

void IndentedJsonText::boolean(bool value) {
    beforeValue();
    text_ += value ? "true" : "false";
}

void IndentedJsonText::null() {
    beforeValue();
    text_ += "null";
}
