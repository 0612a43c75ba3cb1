// The capture index: the analysis program records each capture file it
// wrote, and the dashboard deletes the files of a time range, index or
// source from the disk and the index.

#include "core/capture_roots.h"
#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/timetext.h"
#include "http/replies.h"
#include "index/ambreldatabase.h"
#include "routes/query_arguments.h"
#include "routes/route_areas.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kBadTimestampsText = "Error : Bad timestamps given";

// Folders the analyser joins with "//" come out with single separators; a
// run of slashes only halves (scanning from the left without overlap).
std::string collapseDoubleSlashes(std::string path) {
    // Each replacement leaves one slash and the search resumes after it, so "a////b" becomes
    // "a//b" and "a///b" also becomes "a//b".
    size_t at = 0;
    while ((at = path.find("//", at)) != std::string::npos) {
        path.replace(at, 2, "/");
        ++at;
    }
    return path;
}

// Leading digits after blanks and an optional sign; 0 without any; held
// within 32 bits.
int32_t packetCount(const std::string& text) {
    // strtoll itself saturates at the 64-bit limits, and the tests below narrow that to 32 bits:
    // "3000000000" gives 2147483647. A text without digits gives 0, which addFile accepts as a
    // count.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

// Checks the request in stages, from missing arguments through times and packet count to the
// file's location, and only then opens the database. A request refused by these checks therefore
// never reaches the index.
Response addFile(const Request& request) {
    std::optional<std::string> filePath = request.argument("file_path");
    if (filePath) {
        // Done before the location check and the insert, so the path that is checked is also the
        // one stored and later handed to cleanupFiles.
        filePath = collapseDoubleSlashes(*filePath);
    }
    const std::optional<std::string> startText = request.argument("start_ts");
    const std::optional<std::string> endText = request.argument("end_ts");
    const std::optional<std::string> countText = request.argument("n_packets");
    const std::optional<std::string> source = request.argument("source");
    const std::optional<std::string> esIndex = request.argument("es_index");
    if (!filePath || !startText || !endText || !source || !esIndex || !countText) {
        CV_LOG(LogWarning,
               "Unable to index new capture: missing basic fields within the get request (file_path: [%s], "
               "start_ts: [%s], end_ts: [%s], source: [%s], es_index: [%s], n_packets: [%s])",
               logArgument(filePath).c_str(), logArgument(startText).c_str(), logArgument(endText).c_str(),
               logArgument(source).c_str(), logArgument(esIndex).c_str(), logArgument(countText).c_str());
        return replyText("Error : missing basic fields within the get request (file_path, t0, source, es_index)",
                         400);
    }
    uint64_t start = 0;
    uint64_t end = 0;
    // Only std::logic_error is caught, the base of std::invalid_argument and std::out_of_range;
    // other exceptions leave the handler.
    try {
        start = stringToNanoseconds(*startText);
        end = stringToNanoseconds(*endText);
    } catch (const std::logic_error& error) {
        // A time that is no number or beyond the range, integer nanoseconds
        // among them, is the client's mistake like a zero time, not a
        // failure of the server.
        CV_LOG(LogWarning, "Unable to index new capture: unusable timestamps (%s)", error.what());
        return replyText(kBadTimestampsText, 400);
    }
    const int32_t count = packetCount(*countText);
    // Seen as signed numbers, values of 2^63 and above are negative, so this refuses them together
    // with zero.
    if (static_cast<int64_t>(start) < 1 || static_cast<int64_t>(end) < 1) {
        return replyText(kBadTimestampsText, 400);
    }
    // Needed before the cast to uint64_t below, which would turn -1 into a huge count.
    if (count < 0) {
        return replyText("Error : Bad number of packets, cannot be a negative number", 400);
    }
    // Whatever is indexed may later be deleted through "/cleanup".
    if (!isIndexableCaptureFile(*filePath)) {
        CV_LOG(LogWarning, "Refused to index '%s': not a capture file in the capture folders",
               printableText(*filePath).c_str());
        return replyText("Error : file_path outside the capture folders", 400);
    }
    AmbrelDatabase database;
    const uint32_t stored =
        database.insertCapture(CaptureRecord(*filePath, *source, *esIndex, start, end, static_cast<uint64_t>(count)));
    database.close();
    // An invalid record is answered as the client's mistake with 400; any other failure to store
    // is the server's and gives 500.
    if (stored == AmbrelDatabase::NotValid) {
        return replyText("Error : capture record not valid (source and es_index must not be empty)", 400);
    }
    if (stored != AmbrelDatabase::Success) {
        return replyText("Error : Unable to index the capture file", 500);
    }
    return replyText("Received file " + *filePath + " start_ts = " + nanosecondsToString(start) +
                         " end_ts = " + nanosecondsToString(end) + " sources = " + *source +
                         " n_packets = " + std::to_string(count),
                     200);
}

// Both bounds or none: a range that cannot be read must not widen a
// deletion to every file.
bool applyTimeRange(const Request& request, CaptureQuery& query) {
    const std::optional<std::string> startText = request.argument("start_ts");
    const std::optional<std::string> endText = request.argument("end_ts");
    // With neither bound the query is left without a time filter and the cleanup goes on; false is
    // kept for ranges that must stop it.
    if (!startText && !endText) {
        return true;
    }
    if (!startText || !endText) {
        CV_LOG(LogWarning, "Refused cleanup: only one of start_ts and end_ts given");
        return false;
    }
    uint64_t start = 0;
    uint64_t end = 0;
    try {
        start = stringToNanoseconds(*startText);
        end = stringToNanoseconds(*endText);
    } catch (const std::exception& error) {
        CV_LOG(LogWarning, "Refused cleanup: unreadable timestamps (%s)", error.what());
        return false;
    }
    // Equal bounds pass, which selects a single instant.
    if (start > end) {
        CV_LOG(LogWarning, "Skipping timestamps for cleanup, start_ts is bigger than end_ts");
        return false;
    }
    // start is no greater than end at this point, so a zero end implies a zero start too.
    if (start == 0 || end == 0) {
        CV_LOG(LogWarning, "Skipping timestamps for cleanup, not a valid value (start_ts or end_ts is 0)");
        return false;
    }
    // Both bounds are set only after every check has passed, so a refused range leaves the query
    // unchanged.
    query.setStartTs(start);
    query.setEndTs(end);
    CV_LOG(LogNormal, "Applying clean up with timestamps filters: start_ts = %s , end_ts = %s",
           printableText(*startText).c_str(), printableText(*endText).c_str());
    return true;
}

// Adds to the query that applyTimeRange has already filled, so that selectCaptures gets all
// filters in one object.
void applyIndexAndSource(const Request& request, CaptureQuery& query) {
    const std::optional<std::string> esIndex = request.argument("es_index");
    if (!esIndex) {
        CV_LOG(LogNormal, "Applying clean up to whole Datasource");
        return;
    }
    query.setEsIndex(*esIndex);
    if (const std::optional<std::string> source = request.argument("source")) {
        query.setSources({*source});
        CV_LOG(LogNormal, "Applying cleanup for es_index = %s , source = %s", printableText(*esIndex).c_str(),
               printableText(*source).c_str());
    } else {
        CV_LOG(LogNormal, "Applying cleanup for es_index = %s ", printableText(*esIndex).c_str());
    }
}

// Two answers are needed because a file that was already missing was not deleted by this request,
// yet its row must still go. Both start as false, the result for a refused or failed removal.
struct FileRemoval {
    bool deleted = false;
    // The file is gone (or never was), so its rows may go.
    bool gone = false;
};

FileRemoval removeCaptureFile(const std::string& path) {
    const std::string shown = printableText(path);
    // Like the index's own files, only files are removed, never folders. The
    // index may hold rows from before the folders were checked.
    const int code = removeFromCaptureRoots(path);
    // removeFromCaptureRoots answers 0 or an errno value, and the branches below sort that into
    // the two flags.
    if (code == 0) {
        CV_LOG(LogNormal, "Removed file %s", shown.c_str());
        return {true, true};
    }
    if (code == EXDEV || code == ELOOP) {
        CV_LOG(LogError, "Refused to remove '%s': outside the capture folders", shown.c_str());
        // Both flags stay false, so the row remains in the index although the file is never
        // touched.
        return {};
    }
    CV_LOG(LogError, "Removing file %s failed with error code: %ld", shown.c_str(), static_cast<long>(code));
    // Only ENOENT shows that the file does not exist. After another error, such as a denied
    // permission, the row stays and a later cleanup can try the file again.
    return {false, code == ENOENT};
}

// Selects the matching records, removes each file from the disk and then its row from the index. A
// row goes only after its file is known to be gone; the other way round, a failed removal would
// leave a file that no later cleanup could find.
Response cleanupFiles(const Request& request) {
    CaptureQuery query;
    if (!applyTimeRange(request, query)) {
        return replyText(kBadTimestampsText, 400);
    }
    applyIndexAndSource(request, query);
    AmbrelDatabase database;
    // The records are held in a vector of their own, so deleting rows in the loop does not disturb
    // the iteration.
    const std::vector<CaptureRecord> records = database.selectCaptures(query, CapturePurpose::Cleanup).records;
    CV_LOG(LogNormal, "Found %d files", static_cast<int>(records.size()));
    if (records.empty()) {
        return replyText("There are not files to cleanup for the given request. ", 200);
    }
    // Files are removed only when the argument is exactly "true". If it is absent or spelt
    // otherwise, such as "True" or "1", the handler answers 200 and deletes nothing.
    if (request.argument("filesystem") != std::optional<std::string>("true")) {
        return replyText("Unhandled situation for the given cleanup request. ", 200);
    }
    size_t deleted = 0;
    size_t errors = 0;
    for (const CaptureRecord& record : records) {
        const std::string& path = record.filePath();
        const FileRemoval removal = removeCaptureFile(path);
        // A missing file counts as an error even though its row is removed. With three records,
        // one deleted, one missing and one refused, this ends at 1 deleted and 2 errors, and two
        // rows are due to go.
        removal.deleted ? ++deleted : ++errors;
        if (!removal.gone) {
            continue;
        }
        // A row that cannot be deleted is only logged; it changes neither counter, so the reply
        // still counts its file as deleted.
        if (database.deleteCapture(path) != AmbrelDatabase::Success) {
            CV_LOG(LogWarning, "Didnt remove file '%s' from internal database", printableText(path).c_str());
        } else {
            CV_LOG(LogNormal, "Removed file '%s' from internal database", printableText(path).c_str());
        }
    }
    database.close();
    // Reached with at least one record, so equality means that not one file was deleted. Rows of
    // missing files have been dealt with by then, and repeating the request may find nothing left
    // to clean up.
    if (errors == records.size()) {
        return replyText("Unable to delete any of the files found for your request. They might have been deleted manually",
                         500);
    }
    std::string text = "Successfully deleted " + std::to_string(deleted) + " files.";
    // A partial success is still answered with 200, and the failures appear only in this added
    // sentence.
    if (errors > 0) {
        text += " Found " + std::to_string(errors) + " errors on file deletion. Are some files opened or not available?";
    }
    CV_LOG(LogNormal, "%s", text.c_str());
    return replyText(text, 200);
}

}  // namespace

void addCaptureIndexRoutes(RouteTable& routes) {
    routes.addGet("/addFile", &addFile);
    routes.addGet("/cleanup", &cleanupFiles);
}
