#include "index/ambreldatabase.h"
#include "session/ambrelsession.h"

#include <cstring>

namespace {

const char* const kSessionTable = "Session";

}  // namespace

std::optional<User> AmbrelDatabase::readUser(uint32_t id) {
    std::optional<User> user;
    const uint32_t result = selectRows(
        "User", "name, permissions, last_seen", "id = ?", {static_cast<int64_t>(id)},
        [&](int columnCount, const char* const* values, const char* const* names) {
            int64_t rowId = 0;
            std::string name;
            std::string permissions;
            uint64_t lastSeen = 0;
            for (int column = 0; column < columnCount; ++column) {
                if (std::strcmp(names[column], "id") == 0) {
                    rowId = signedColumn(values[column]);
                } else if (std::strcmp(names[column], "name") == 0) {
                    name = textColumn(values[column]);
                } else if (std::strcmp(names[column], "permissions") == 0) {
                    permissions = textColumn(values[column]);
                } else if (std::strcmp(names[column], "last_seen") == 0) {
                    lastSeen = unsignedColumn(values[column]);
                }
            }
            if (!user) {
                user.emplace(static_cast<uint32_t>(rowId), std::move(name), permissions, lastSeen);
            }
            return 0;
        },
        [&] { user.reset(); });
    return result == Success ? std::move(user) : std::nullopt;
}

uint32_t AmbrelDatabase::upsertSession(const AmbrelSession& session) {
    const std::optional<User>& user = session.user();
    if (!user || static_cast<int32_t>(user->id()) < 0 || session.startTs() == 0) {
        return NotValid;
    }
    const SqlValues values{session.uuid(),
                           int64_t{session.isActive() ? 1 : 0},
                           int64_t{static_cast<int32_t>(user->id())},
                           static_cast<int64_t>(session.startTs()),
                           static_cast<int64_t>(session.endTs()),
                           session.timezone()};
    const uint32_t result = upsertRow(kSessionTable, "uuid, is_active, user, start_ts, end_ts, timezone", values);
    return result == InsertFailed ? InsertFailed : Success;
}

std::unique_ptr<AmbrelSession> AmbrelDatabase::readLastSession() {
    std::vector<std::unique_ptr<AmbrelSession>> sessions;
    const uint32_t result = selectRows(
        kSessionTable, "is_active, user, start_ts, end_ts, timezone", "", {},
        [&](int columnCount, const char* const* values, const char* const* names) {
            std::string uuid;
            bool active = false;
            int64_t userId = -1;
            uint64_t start = 0;
            uint64_t end = 0;
            std::string timezone;
            for (int column = 0; column < columnCount; ++column) {
                const char* name = names[column];
                const char* value = values[column];
                if (std::strcmp(name, "id") == 0) {
                    uuid = textColumn(value);
                } else if (std::strcmp(name, "is_active") == 0) {
                    active = signedColumn(value) != 0;
                } else if (std::strcmp(name, "user") == 0) {
                    userId = signedColumn(value, -1);
                } else if (std::strcmp(name, "start_ts") == 0) {
                    start = unsignedColumn(value);
                } else if (std::strcmp(name, "end_ts") == 0) {
                    end = unsignedColumn(value);
                } else if (std::strcmp(name, "timezone") == 0) {
                    timezone = textColumn(value);
                }
            }
            sessions.push_back(std::make_unique<AmbrelSession>(std::move(uuid), active, static_cast<int32_t>(userId),
                                                               start, end, std::move(timezone)));
            return 0;
        },
        [&] { sessions.clear(); });
    if (result != Success || sessions.empty()) {
        return nullptr;
    }
    return std::move(sessions.front());
}
