/*
 * Translates a user's permissions between stored text and code, using one table for both
 * directions.
 */
#include "index/user.h"

#include <array>
#include <utility>

namespace {

// A new permission needs an entry here, or its text reads as Unknown and its code prints as "N/A".
const std::array<std::pair<User::Permissions, const char*>, 3> kPermissionTexts{{
    {User::Admin, "admin"},
    {User::Viewer, "viewer"},
    {User::Editor, "editor"},
}};

}  // namespace

User::User(uint32_t id, std::string name, const std::string& permissions, uint64_t last_seen)
    : id_(id), name_(std::move(name)), last_seen_(last_seen) {
    setPermissions(permissions);
}

void User::setPermissions(const std::string& text) {
    // Set first, so that unmatched text does not leave the previous permission in place.
    permissions_ = Unknown;
    for (const auto& [code, codeText] : kPermissionTexts) {
        if (text == codeText) {
            permissions_ = code;
            return;
        }
    }
}

std::string User::permissionsText() const {
    for (const auto& [code, codeText] : kPermissionTexts) {
        if (permissions_ == code) {
            return codeText;
        }
    }
    return "N/A";
}
