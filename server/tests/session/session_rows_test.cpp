// The session record, the users it names and the Session rows it is stored
// in and read back from.

#include "capture_tools.h"
#include "index/database_fixture.h"
#include "session/ambrelsession.h"

#include <chrono>
#include <ctime>

namespace corvane::testing {
namespace {

// Checks the session record in memory and the database rows that sessions and users are stored in.
// The row tests work on a new database holding one user, and test the two directions apart: rows
// written by upsertSession are read with the sqlite3 tool, and rows inserted directly are read
// back by readLastSession. The round trip is not complete, since a user read back has id 0 and a
// session read back has an empty uuid.
TEST(AmbrelSessionTest, FreshSessionHasNothingSelected) {
    AmbrelSession session;
    EXPECT_EQ(session.uuid(), "");
    EXPECT_FALSE(session.isActive());
    EXPECT_FALSE(session.user().has_value());
    EXPECT_EQ(session.startTs(), 0u);
    EXPECT_EQ(session.endTs(), 0u);
    EXPECT_EQ(session.timezone(), "N/A");
    EXPECT_TRUE(session.devices().empty());
    EXPECT_TRUE(session.interfaces().empty());
    EXPECT_EQ(session.sentinel(), nullptr);
    EXPECT_EQ(session.captureFile(), "");
}

// The setters replace and do not append, so passing an empty list clears the selection. The same
// device given twice stays in the list twice.
TEST(AmbrelSessionTest, SettersReplaceTheSelection) {
    AmbrelSession session;
    StatsThreadInfo device;
    device.handle = 3;
    session.setDevices({device, device});
    session.setInterfaces({NetworkInterface(1, "eth0", "00:11:22:33:44:55")});
    session.setCaptureFile("/up/a.pcap");
    EXPECT_EQ(session.devices().size(), 2u);
    EXPECT_EQ(session.devices()[1].handle, 3u);
    EXPECT_EQ(session.interfaces().at(0).name, "eth0");
    EXPECT_EQ(session.captureFile(), "/up/a.pcap");

    session.setDevices({});
    session.setInterfaces({});
    EXPECT_TRUE(session.devices().empty());
    EXPECT_TRUE(session.interfaces().empty());
}

TEST(AmbrelSessionTest, ClockGivesWholeSecondsSinceTheEpoch) {
    // The precise clock on both sides: time() reads the coarse one, which
    // can still show the second before.
    auto wholeSeconds = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    };
    // Bracketing the call with two readings keeps the test valid even when the second changes in
    // between.
    const uint64_t before = wholeSeconds();
    const uint64_t now = AmbrelSession::currentSeconds();
    const uint64_t after = wholeSeconds();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// The base SetUp has to run before laidOut() gives the database. User 5 is the only one present,
// so ids such as 6, 9 and -1 stand for unknown users.
class SessionRowsTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        database_ = laidOut();
        ASSERT_EQ(database_->insertRow("User", "id, name, permissions, last_seen",
                                       {int64_t{5}, std::string("ann"), std::string("editor"), int64_t{77}}),
                  0u);
    }

    // Inserts the row directly and so gets round the checks in upsertSession; a row with user -1
    // could not be made otherwise. An ASSERT in here ends this helper but not the test that called
    // it.
    void storeSessionRow(const std::string& uuid, int64_t active, int64_t user, int64_t start, int64_t end,
                         const std::string& timezone) {
        ASSERT_EQ(database_->insertRow("Session", "uuid, is_active, user, start_ts, end_ts, timezone",
                                       {uuid, active, user, start, end, timezone}),
                  0u);
    }

    // Reads the file with a separate program, so a mistake in the project's own reading code
    // cannot hide one in its writing. Columns come out joined by "|", and ordering by uuid fixes
    // the row order.
    std::string sessionRows() {
        const auto result = nerivo::testing::runTool(
            {"sqlite3", databaseFile(), "SELECT * FROM Session ORDER BY uuid;"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        return result.out;
    }

    std::unique_ptr<AmbrelDatabase> database_;
};

TEST_F(SessionRowsTest, ReadUserByIdComesBackWithoutItsId) {
    EXPECT_FALSE(database_->readUser(6).has_value());
    const std::optional<User> user = database_->readUser(5);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->id(), 0u);
    EXPECT_EQ(user->name(), "ann");
    EXPECT_EQ(user->permissions(), User::Editor);
    EXPECT_EQ(user->lastSeen(), 77u);
}

TEST_F(SessionRowsTest, UpsertRefusesSessionsWithoutUserOrStartAndReplacesByUuid) {
    EXPECT_EQ(database_->upsertSession(AmbrelSession()), 7u);
    // A start time of 0 counts as no start, even though the user is known.
    EXPECT_EQ(database_->upsertSession(AmbrelSession("u1", true, 5, 0, 20, "UTC")), 7u);
    EXPECT_EQ(database_->upsertSession(AmbrelSession("u1", true, -1, 10, 20, "UTC")), 7u);
    EXPECT_EQ(database_->upsertSession(AmbrelSession("u1", true, 9, 10, 20, "UTC")), 7u);  // no such user
    EXPECT_EQ(sessionRows(), "");

    EXPECT_EQ(database_->upsertSession(AmbrelSession("u1", true, 5, 10, 20, "UTC")), 0u);
    EXPECT_EQ(database_->upsertSession(AmbrelSession("u2", true, 5, 11, 21, "CET")), 0u);
    // The second u1 takes over the existing row, so two rows remain and not three. The apostrophe
    // in the timezone must be stored as plain data and not end an SQL string.
    EXPECT_EQ(database_->upsertSession(AmbrelSession("u1", false, 5, 30, 40, "Europe/O'Hare")), 0u);
    // The user read back carries id 0, so that is what is stored.
    EXPECT_EQ(sessionRows(), "u1|0|0|30|40|Europe/O'Hare\nu2|1|0|11|21|CET\n");
}

// The row inserted first is returned, although the second has later times.
TEST_F(SessionRowsTest, LastSessionIsTheFirstRowWithItsUser) {
    EXPECT_EQ(database_->readLastSession(), nullptr);

    // The active value 3 is neither 0 nor 1, and still has to be read as active.
    storeSessionRow("first", 3, 5, 1000, 2000, "UTC");
    storeSessionRow("second", 0, -1, 3000, 4000, "CET");
    std::unique_ptr<AmbrelSession> session = database_->readLastSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->uuid(), "");
    EXPECT_TRUE(session->isActive());
    EXPECT_EQ(session->startTs(), 1000u);
    EXPECT_EQ(session->endTs(), 2000u);
    EXPECT_EQ(session->timezone(), "UTC");
    ASSERT_TRUE(session->user().has_value());
    EXPECT_EQ(session->user()->name(), "ann");
    EXPECT_TRUE(session->devices().empty());
}

TEST_F(SessionRowsTest, RowsWithoutAKnownUserGiveSessionsWithoutOne) {
    struct Case {
        int64_t user;
        int64_t active;
    };
    // One case has no user, the other names id 9, which has no row. Both must still give a
    // session, with the active flag taken from the row.
    for (const Case& c : std::vector<Case>{{-1, 0}, {9, 1}}) {
        SCOPED_TRACE(c.user);
        // readLastSession returns the first row, so without emptying the table the second pass
        // would read the first case again.
        ASSERT_EQ(database_->deleteRows("Session", "", {}), 0u);
        storeSessionRow("s", c.active, c.user, 1, 2, "UTC");
        std::unique_ptr<AmbrelSession> session = database_->readLastSession();
        ASSERT_NE(session, nullptr);
        EXPECT_FALSE(session->user().has_value());
        EXPECT_EQ(session->isActive(), c.active != 0);
    }
}

}  // namespace
}  // namespace corvane::testing
