/*
 * Reads users and moves sessions between AmbrelSession objects and table rows. Both reads hand
 * selectRows a row lambda, which picks columns by name through readColumns, and a second lambda
 * that drops what was gathered so far, so a repeated selection starts clean. The write checks the
 * session first, then passes its fields to upsertRow as bound values.
 */
#include "index/ambreldatabase.h"
#include "session/ambrelsession.h"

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
            readColumns(columnCount, values, names,
                        {{"id", [&](const char* value) { rowId = signedColumn(value); }},
                         {"name", [&](const char* value) { name = textColumn(value); }},
                         {"permissions", [&](const char* value) { permissions = textColumn(value); }},
                         {"last_seen", [&](const char* value) { lastSeen = unsignedColumn(value); }}});
            // The first row wins; later rows are read but ignored, and the reset below lets a
            // repeated attempt fill the user again.
            if (!user) {
                user.emplace(static_cast<uint32_t>(rowId), std::move(name), permissions, lastSeen);
            }
            return 0;
        },
        [&] { user.reset(); });
    // No matching row and a failed selection both give an empty result, so a caller cannot tell
    // them apart.
    return result == Success ? std::move(user) : std::nullopt;
}

uint32_t AmbrelDatabase::upsertSession(const AmbrelSession& session) {
    const std::optional<User>& user = session.user();
    // The id is stored through int32_t, so one from 2147483648 up is refused: 4294967295 would
    // turn into -1. An end time of 0 passes.
    if (!user || static_cast<int32_t>(user->id()) < 0 || session.startTs() == 0) {
        return NotValid;
    }
    // Same order as the column list given to upsertRow below; the two must change together.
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
            // Stays -1 when the column is NULL or holds no number, an id that upsertSession never
            // stores.
            int64_t userId = -1;
            uint64_t start = 0;
            uint64_t end = 0;
            std::string timezone;
            readColumns(columnCount, values, names,
                        {{"id", [&](const char* value) { uuid = textColumn(value); }},
                         {"is_active", [&](const char* value) { active = signedColumn(value) != 0; }},
                         {"user", [&](const char* value) { userId = signedColumn(value, -1); }},
                         {"start_ts", [&](const char* value) { start = unsignedColumn(value); }},
                         {"end_ts", [&](const char* value) { end = unsignedColumn(value); }},
                         {"timezone", [&](const char* value) { timezone = textColumn(value); }}});
            sessions.push_back(std::make_unique<AmbrelSession>(std::move(uuid), active, static_cast<int32_t>(userId),
                                                               start, end, std::move(timezone)));
            return 0;
        },
        [&] { sessions.clear(); });
    if (result != Success || sessions.empty()) {
        return nullptr;
    }
    // The first row delivered is the one returned; the others are destroyed with the vector.
    return std::move(sessions.front());
}
