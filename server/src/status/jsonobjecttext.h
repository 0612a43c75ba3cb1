#pragma once

// JSON written by hand, for the session's documents: their member order is
// fixed, they carry no white space but what they ask for, and they embed
// documents other writers laid out, which must reach the client unchanged.

#include <string>
#include <vector>

// The text as a JSON string: quotation mark, reverse solidus and control
// characters escaped, everything else as it is. Bytes that are not UTF-8
// become U+FFFD, so the document stays readable.
std::string jsonStringText(const std::string& text);

// "[" + the elements joined by "," + "]".
std::string jsonArrayText(const std::vector<std::string>& elements);

class JsonObjectText {
public:
    JsonObjectText& addString(const char* key, const std::string& value);
    // value is JSON text already. separator goes between the colon and it.
    JsonObjectText& addRaw(const char* key, const std::string& value, const char* separator = "");
    // Members written elsewhere ("key":value,...).
    JsonObjectText& addMembers(const std::string& members);

    // The members alone, for a caller that embeds them in its own object.
    const std::string& members() const { return members_; }
    std::string text() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};
