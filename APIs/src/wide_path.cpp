/*
 * Views UTF-16 text and makes paths absolute, consulting the system only for the working
 * directory.
 */
#include "wide_path.h"

#include "platform/text_encoding.h"

#include <filesystem>
#include <system_error>

namespace nerivo::detail {

std::u16string_view wideText(const NerivoAPIWideChar* text) {
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::optional<std::string> fullPathName(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    std::filesystem::path given(path);
    if (given.is_relative()) {
        std::error_code error;
        std::filesystem::path current = std::filesystem::current_path(error);
        if (error) {
            return std::nullopt;
        }
        given = current / given;
    }
    // From /data, "logs/../a.bin" becomes "/data/a.bin", whether or not logs exists.
    return given.lexically_normal().string();
}

}  // namespace nerivo::detail
