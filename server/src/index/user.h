#pragma once

// A row of the table User: who owns a session and what they may do.

#include <cstdint>
#include <string>

class User {
public:
    enum Permissions : uint32_t {
        Admin = 0,
        Viewer = 1,
        Editor = 2,
        // Any text the table holds that is none of the three above.
        Unknown = 3,
    };

    User(uint32_t id, std::string name, const std::string& permissions, uint64_t last_seen);

    uint32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    uint32_t permissions() const { return permissions_; }
    uint64_t lastSeen() const { return last_seen_; }

    // "admin", "viewer" or "editor", compared whole and case-sensitively;
    // anything else is Unknown.
    void setPermissions(const std::string& text);
    // The stored text of the code; "N/A" for Unknown.
    std::string permissionsText() const;

private:
    uint32_t id_;
    std::string name_;
    uint32_t permissions_ = Unknown;
    uint64_t last_seen_;
};
