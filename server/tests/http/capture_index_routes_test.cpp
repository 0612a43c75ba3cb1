// "/addFile" and "/cleanup" over loopback: what the analyser may index,
// and which files and rows a clean-up removes.

#include "capture_roots_fixture.h"
#include "core/utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace corvane::testing {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::pair<std::string, std::string>>;

// Both routes take their input from the query string, so the tests build argument lists and vary
// them. The helpers work on copies, which lets one valid list serve as the base for many cases.
class CaptureIndexRoutesTest : public CaptureRootsTest {
protected:
    nerivo::testing::HttpAnswer addFile(const Arguments& arguments) const {
        return server_->get("/addFile" + queryOf(arguments));
    }
    // A complete set that is accepted for a capture inside the roots. Tests change or drop one
    // argument at a time, so a refusal can be traced to that argument.
    static Arguments fileArguments(const std::string& path) {
        return {{"file_path", path}, {"start_ts", "1.5"},    {"end_ts", "2"},
                {"n_packets", "12"}, {"source", "eth0"},     {"es_index", "ambrel"}};
    }
    // Replaces the value of an argument that is already there; a name that is not in the list
    // changes nothing and is not added.
    static Arguments with(Arguments arguments, const std::string& name, const std::string& value) {
        for (auto& argument : arguments) {
            if (argument.first == name) {
                argument.second = value;
            }
        }
        return arguments;
    }
    // Drops the argument altogether, which is a different case from sending it with an empty
    // value.
    static Arguments without(Arguments arguments, const std::string& name) {
        arguments.erase(std::remove_if(arguments.begin(), arguments.end(),
                                       [&](const auto& argument) { return argument.first == name; }),
                        arguments.end());
        return arguments;
    }
};

TEST_F(CaptureIndexRoutesTest, AddFileIndexesTheCollapsedPathAndRepliesWithIt) {
    const std::string file = writeFile(root_ + "/captures/a.pcap");
    // The doubled slashes name the same file, but reply and row must both carry the collapsed
    // form, so one file is not indexed under several spellings.
    std::string doubled = root_ + "//captures//a.pcap";
    const auto answer = addFile(fileArguments(doubled));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "Received file " + file +
                               " start_ts = 1.500000000 end_ts = 2.000000000 sources = eth0 n_packets = 12");
    const auto rows = indexRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath(), file);
    EXPECT_EQ(rows[0].source(), "eth0");
    EXPECT_EQ(rows[0].esIndex(), "ambrel");
    // Times arrive in seconds and are stored in nanoseconds: 1.5 * 1,000,000,000 = 1,500,000,000.
    // The reply prints them as seconds with nine decimals.
    EXPECT_EQ(rows[0].startTs(), 1500000000u);
    EXPECT_EQ(rows[0].endTs(), 2000000000u);
    EXPECT_EQ(rows[0].nPackets(), 12u);
}

TEST_F(CaptureIndexRoutesTest, AddFileRefusals) {
    // A capture that would be accepted as it is, so the cases built on it fail only because of the
    // argument they change.
    const std::string good = writeFile(root_ + "/analyzed_captures/b.pcapng");
    // This file and the two below really exist, so they are refused for their place or extension
    // and not for being absent.
    writeFile(server_->folder() + "/elsewhere.pcap");
    writeFile(root_ + "/notes.txt");
    writeFile(root_ + "/upper.PCAP");
    // Three kinds of link: to a file outside, to a file inside, and to a folder inside. All are
    // refused, even where the target itself could be indexed.
    fs::create_symlink(server_->folder() + "/elsewhere.pcap", root_ + "/captures/link.pcap");
    fs::create_symlink(good, root_ + "/captures/inner-link.pcapng");
    fs::create_symlink(root_ + "/analyzed_captures", root_ + "/captures/linked");
    const std::string missingFields = "Error : missing basic fields within the get request (file_path, t0, source, es_index)";
    const std::string outside = "Error : file_path outside the capture folders";
    struct Case {
        const char* title;
        Arguments arguments;
        long status;
        std::string body;
    };
    // The nanosecond case is read as seconds: 1650000000123456789 times 1,000,000,000 does not fit
    // in 64 bits, so it is refused instead of wrapping. The path climbing out starts with the
    // captures folder but leaves the root after two steps up, so comparing the beginning of the
    // text would not be enough. An empty es_index passes the check for missing fields and is
    // caught later, with another message.
    const std::vector<Case> cases = {
        {"no n_packets", without(fileArguments(good), "n_packets"), 400, missingFields},
        {"no file_path", without(fileArguments(good), "file_path"), 400, missingFields},
        {"no es_index", without(fileArguments(good), "es_index"), 400, missingFields},
        {"start of zero", with(fileArguments(good), "start_ts", "0"), 400, "Error : Bad timestamps given"},
        {"end of zero", with(fileArguments(good), "end_ts", "0.0"), 400, "Error : Bad timestamps given"},
        {"start in integer nanoseconds", with(fileArguments(good), "start_ts", "1650000000123456789"), 400,
         "Error : Bad timestamps given"},
        {"end beyond 64 bits", with(fileArguments(good), "end_ts", "99999999999999999999"), 400,
         "Error : Bad timestamps given"},
        {"negative count", with(fileArguments(good), "n_packets", "-3"), 400,
         "Error : Bad number of packets, cannot be a negative number"},
        {"outside the roots", fileArguments(server_->folder() + "/elsewhere.pcap"), 400, outside},
        {"climbing out", fileArguments(root_ + "/captures/../../elsewhere.pcap"), 400, outside},
        {"link leading out", fileArguments(root_ + "/captures/link.pcap"), 400, outside},
        {"link to a file inside", fileArguments(root_ + "/captures/inner-link.pcapng"), 400, outside},
        {"through a linked folder", fileArguments(root_ + "/captures/linked/b.pcapng"), 400, outside},
        {"relative path", fileArguments("Ambrel/analyzed_captures/b.pcapng"), 400, outside},
        {"missing file", fileArguments(root_ + "/captures/none.pcap"), 400, outside},
        {"a folder", fileArguments(root_ + "/captures"), 400, outside},
        {"not a capture", fileArguments(root_ + "/notes.txt"), 400, outside},
        {"capital extension", fileArguments(root_ + "/upper.PCAP"), 400, outside},
        {"empty es_index", with(fileArguments(good), "es_index", ""), 400,
         "Error : capture record not valid (source and es_index must not be empty)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        const auto answer = addFile(test.arguments);
        EXPECT_EQ(answer.status, test.status);
        EXPECT_EQ(answer.body, test.body);
    }
    // Checked once after all the cases: none of the refusals may have left a row behind.
    EXPECT_TRUE(indexRows().empty());
}

TEST_F(CaptureIndexRoutesTest, AddFileAnswers500WhenTheIndexRefusesTheRow) {
    // The file and its arguments are valid, so the request gets through every check and fails only
    // when the row is written.
    const std::string file = writeFile(root_ + "/captures/a.pcap");
    // A database without the capture table.
    setDatabasePath(server_->folder() + "/empty.db");
    const auto answer = addFile(fileArguments(file));
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "Error : Unable to index the capture file");
}

TEST_F(CaptureIndexRoutesTest, AddFileRefusesATimeThatIsNoNumber) {
    // Text that is no number gets the same answer as a zero time.
    const auto answer = addFile(with(fileArguments(writeFile(root_ + "/captures/a.pcap")), "start_ts", "soon"));
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, "Error : Bad timestamps given");
}

class CleanupRouteTest : public CaptureIndexRoutesTest {
protected:
    nerivo::testing::HttpAnswer cleanup(const Arguments& arguments) const {
        return server_->get("/cleanup" + queryOf(arguments));
    }
    // Rows hold nanoseconds while the route's bounds are in seconds: start_ts=10 corresponds to 10
    // * kSecond in a row.
    static constexpr uint64_t kSecond = 1000000000;
};

TEST_F(CleanupRouteTest, DeletesTheSelectedFilesAndCountsWhatCouldNotBeDeleted) {
    const std::string first = writeFile(root_ + "/captures/1.pcap");
    const std::string second = writeFile(root_ + "/captures/2.pcap");
    // A non-empty folder where a file was: it cannot be deleted, even by root.
    const std::string stuck = root_ + "/captures/3.pcap";
    ASSERT_TRUE(createDirectories(stuck + "/inside"));
    const std::string later = writeFile(root_ + "/captures/4.pcap");
    // The rows cover seconds 10 to 20, 20 to 30, 30 to 40 and 100 to 110, so bounds of 10 and 50
    // select the first three and leave the last.
    indexFile(first, 10 * kSecond, 20 * kSecond);
    indexFile(second, 20 * kSecond, 30 * kSecond);
    indexFile(stuck, 30 * kSecond, 40 * kSecond);
    indexFile(later, 100 * kSecond, 110 * kSecond);

    const auto answer = cleanup({{"filesystem", "true"}, {"start_ts", "10"}, {"end_ts", "50"}});
    // One failed deletion does not turn the answer into an error as long as other files were
    // deleted.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body,
              "Successfully deleted 2 files. Found 1 errors on file deletion. Are some files opened or not available?");
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(stuck + "/inside"));
    EXPECT_TRUE(fs::exists(later));
    // Only the deleted files lose their rows. The stuck one keeps its row, so a later clean-up can
    // try it again.
    const auto rows = indexRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].filePath(), stuck);
    EXPECT_EQ(rows[1].filePath(), later);

    // Without bounds every row is selected. Two are left: the last file is now deleted and the
    // stuck one fails again, hence 1 and 1.
    const auto rest = cleanup({{"filesystem", "true"}});
    EXPECT_EQ(rest.body,
              "Successfully deleted 1 files. Found 1 errors on file deletion. Are some files opened or not available?");
}

TEST_F(CleanupRouteTest, FilesOutsideTheRootsStayAndMissingFilesLoseTheirRows) {
    const std::string outside = writeFile(server_->folder() + "/outside.pcap");
    // Only the path is made; no such file is ever written.
    const std::string gone = root_ + "/captures/gone.pcap";
    indexFile(outside, 10 * kSecond, 20 * kSecond);
    indexFile(gone, 10 * kSecond, 20 * kSecond);
    const auto answer = cleanup({{"filesystem", "true"}});
    // Neither row led to a deletion, so the answer is an error, although the row of the missing
    // file is removed.
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body,
              "Unable to delete any of the files found for your request. They might have been deleted manually");
    EXPECT_TRUE(fs::exists(outside));
    // The row of the missing file is dropped because nothing is left to delete. The row outside
    // the roots stays, just as its file does.
    const auto rows = indexRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].filePath(), outside);
}

TEST_F(CleanupRouteTest, FolderSwappedForALinkDuringCleanupKeepsTheOutsideFile) {
    // The indexed file's folder keeps turning into a link to a folder
    // outside, with a file of the same name, and back, while clean-ups run.
    const std::string outside = server_->folder() + "/outside";
    ASSERT_TRUE(createDirectories(outside));
    // The two files share a name but not their content, so the final check notices the outside
    // file being overwritten as well as removed.
    const std::string victim = writeFile(outside + "/file.pcap", "outside");
    const std::string swapped = root_ + "/captures/sub";
    const std::string parked = root_ + "/captures/sub.real";
    ASSERT_TRUE(createDirectories(swapped));
    const std::string indexed = swapped + "/file.pcap";
    // Atomic because the swapping thread reads it while the test thread sets it.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // One round moves the real folder aside, refills it, puts the link in its place, removes
        // the link and moves the folder back. A clean-up can therefore meet the folder, the link
        // or nothing at all, and the path may change between a check and the deletion.
        while (!stop) {
            ::rename(swapped.c_str(), parked.c_str());
            // Written again in each round, since an earlier clean-up may have deleted it and there
            // must be something to remove.
            writeFile(parked + "/file.pcap", "inside");
            ::symlink(outside.c_str(), swapped.c_str());
            ::unlink(swapped.c_str());
            ::rename(parked.c_str(), swapped.c_str());
        }
    });
    int answered = 0;
    for (int i = 0; i < 200; ++i) {
        // A clean-up that deleted the file or found it missing also dropped its row; without a new
        // one the following rounds would have nothing to do.
        if (indexRows().empty()) {
            indexFile(indexed, 10 * kSecond, 20 * kSecond);
        }
        // Whether a round deletes the file depends on timing, so only the fact that an answer came
        // is counted, whatever its status.
        answered += cleanup({{"filesystem", "true"}}).status > 0 ? 1 : 0;
    }
    // The thread must be joined before it is destroyed, or the program would terminate. Joining
    // also means the outside file is read when nothing is being swapped any more.
    stop = true;
    swapper.join();
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(readWholeFile(victim), "outside");
}

TEST_F(CleanupRouteTest, ConfiguredFolderSwappedForALinkLeadsNowhereOutside) {
    // Whoever may write in the captures root moves the capture folder away
    // and puts a link to the outside in its place, after the server started.
    const std::string outside = server_->folder() + "/elsewhere";
    ASSERT_TRUE(createDirectories(outside));
    const std::string victim = writeFile(outside + "/victim.pcap", "outside");
    // The real folder is moved, not deleted, so it still exists under another name while its old
    // path leads outside.
    fs::rename(root_ + "/captures", root_ + "/captures.moved");
    fs::create_symlink(outside, root_ + "/captures");
    const std::string named = root_ + "/captures/victim.pcap";

    const auto indexed = server_->get("/addFile" + queryOf({{"file_path", named},
                                                            {"start_ts", "10"},
                                                            {"end_ts", "20"},
                                                            {"n_packets", "1"},
                                                            {"source", "eth0"},
                                                            {"es_index", "ambrel"}}));
    // Followed by name, the path reaches an existing capture, so the refusal comes from where it
    // leads.
    EXPECT_EQ(indexed.status, 400);
    EXPECT_EQ(indexed.body, "Error : file_path outside the capture folders");
    // A row from before the swap.
    indexFile(named, 10 * kSecond, 20 * kSecond);
    const auto answer = cleanup({{"filesystem", "true"}});
    // The held folder has no such file any more.
    EXPECT_EQ(answer.status, 500);
    // Deleting by the path in the row would have gone through the link and hit this file.
    EXPECT_EQ(readWholeFile(victim), "outside");
}

TEST_F(CleanupRouteTest, NamesThroughALinkAreNotRemoved) {
    const std::string outside = server_->folder() + "/outside";
    ASSERT_TRUE(createDirectories(outside));
    const std::string victim = writeFile(outside + "/file.pcap", "outside");
    fs::create_symlink(outside, root_ + "/captures/linked");
    const std::string inner = writeFile(root_ + "/captures/inner.pcap");
    fs::create_symlink(inner, root_ + "/captures/inner-link.pcap");
    // The second link stays within the roots: it leads from one capture folder to the other. It
    // must be refused as well, so the rule concerns links on the way and not only where they end.
    fs::create_symlink(root_ + "/captures", root_ + "/analyzed_captures/captures-link");
    indexFile(root_ + "/captures/linked/file.pcap", 10 * kSecond, 20 * kSecond);
    indexFile(root_ + "/analyzed_captures/captures-link/inner.pcap", 10 * kSecond, 20 * kSecond);
    const auto answer = cleanup({{"filesystem", "true"}});
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(readWholeFile(victim), "outside");
    // This file lies inside a root and could be deleted under its own path, but the row names it
    // through a link.
    EXPECT_TRUE(fs::exists(inner));
    // Both rows stay: a name through a link is refused, not treated as a missing file whose row
    // can go.
    EXPECT_EQ(indexRows().size(), 2u);
}

TEST_F(CleanupRouteTest, SelectsByIndexAndSource) {
    const std::string kept = writeFile(root_ + "/captures/kept.pcap");
    const std::string otherSource = writeFile(root_ + "/captures/other.pcap");
    const std::string removed = writeFile(root_ + "/captures/removed.pcap");
    // Each of the two files to be kept differs from the request in one value only, the index here
    // and the source below, so both filters have to match for a file to be removed.
    indexFile(kept, 10 * kSecond, 20 * kSecond, "eth0", "other");
    indexFile(otherSource, 10 * kSecond, 20 * kSecond, "eth1", "ambrel");
    indexFile(removed, 10 * kSecond, 20 * kSecond, "eth0", "ambrel");
    const auto answer = cleanup({{"filesystem", "true"}, {"es_index", "ambrel"}, {"source", "eth0"}});
    // With no failed deletions the text ends after the count.
    EXPECT_EQ(answer.body, "Successfully deleted 1 files.");
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_EQ(indexRows().size(), 2u);
}

TEST_F(CleanupRouteTest, TextsWithoutRowsAndWithoutFilesystem) {
    // The space at the end is part of the reply.
    EXPECT_EQ(cleanup({{"filesystem", "true"}}).body, "There are not files to cleanup for the given request. ");
    const std::string file = writeFile(root_ + "/captures/1.pcap");
    indexFile(file, 10 * kSecond, 20 * kSecond);
    // Deleting has to be asked for with exactly "true"; a missing value or "TRUE" removes nothing,
    // yet is answered with 200.
    for (const Arguments& arguments : {Arguments{}, Arguments{{"filesystem", "TRUE"}}}) {
        const auto answer = cleanup(arguments);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "Unhandled situation for the given cleanup request. ");
    }
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(indexRows().size(), 1u);
}

TEST_F(CleanupRouteTest, BadBoundsDeleteNothing) {
    const std::string file = writeFile(root_ + "/captures/1.pcap");
    indexFile(file, 10 * kSecond, 20 * kSecond);
    // Bounds must come as a pair, neither may be zero, the start may not lie after the end, and
    // both must be numbers that fit. A single bound is refused instead of being taken as an open
    // range.
    const std::vector<Arguments> cases = {
        {{"start_ts", "10"}},
        {{"end_ts", "50"}},
        {{"start_ts", "0"}, {"end_ts", "50"}},
        {{"start_ts", "10"}, {"end_ts", "0"}},
        {{"start_ts", "50"}, {"end_ts", "10"}},
        {{"start_ts", "ten"}, {"end_ts", "50"}},
        {{"start_ts", "10"}, {"end_ts", "99999999999999999999"}},
    };
    // Taken by copy, because the list is const and the filesystem argument is added to each case.
    // Without that argument nothing would be deleted anyway and the test would show little.
    for (Arguments arguments : cases) {
        SCOPED_TRACE(queryOf(arguments));
        arguments.emplace_back("filesystem", "true");
        const auto answer = cleanup(arguments);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, "Error : Bad timestamps given");
    }
    // The row lies within 10 to 50, so a bad bound that was ignored would have cost this file.
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(indexRows().size(), 1u);
}

}  // namespace
}  // namespace corvane::testing
