/*
 * Turns a query into a streamed pcapng reply or a page that refuses it. The index supplies the
 * matching records, and the checks run from cheap to costly: no records, too many bytes, no free
 * filter slot, and only then are files opened and tshark started. The readers, the query and the
 * slot all move into an ExtractionContext, which becomes the reply's stream, so packets are read
 * while the reply is being sent rather than here.
 */
#include "download/capture_extraction.h"

#include "core/capture_roots.h"
#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/timetext.h"
#include "download/extraction_context.h"
#include "download/filter_slots.h"
#include "http/replies.h"
#include "index/ambreldatabase.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kRefusalTitle = "Error Extracting Capture File";
constexpr size_t kBlockSize = 102400;
constexpr const char* kFiltersBusyText =
    "Error : Too many filtered downloads are running, please retry later or download without filters";
constexpr uint64_t kGibibyte = 1024ull * 1024 * 1024;

// Adds up whole file sizes, not just the part inside the query's window, so the limit applies to
// what must be read and the download itself may be far smaller.
uint64_t totalSize(const std::vector<CaptureRecord>& records) {
    uint64_t total = 0;
    for (const CaptureRecord& record : records) {
        total += record.fileSize();
    }
    return total;
}

Response tooBig(uint64_t total) {
    // Whole gibibytes, rounded down: a total of 12.9 GiB is shown as 12.
    const uint64_t gigabytes = total / kGibibyte;
    CV_LOG(LogWarning, "Extract capture too big: Aprox. total size too big: %dGB", static_cast<int>(gigabytes));
    return replyErrorPage(kRefusalTitle,
                          "We are sorry, the total amount of data to process is too big (~" +
                              std::to_string(gigabytes) + "GB); Max size supported to filter and extract is " +
                              std::to_string(kMaxExtractionBytes / kGibibyte) +
                              " GB. Please try to stretch the time range in order to reduce the amount of data.",
                          200);
}

// Keeps the order of the records, which is the order their packets take in the stream. A file
// outside the capture folders or without a recognised format is left out and the others still go
// on; with none left, the download is just the pcapng header.
std::vector<std::unique_ptr<FileFormatParser>> readersFor(const std::vector<CaptureRecord>& records) {
    std::vector<std::unique_ptr<FileFormatParser>> readers;
    for (const CaptureRecord& record : records) {
        const std::string& path = record.filePath();
        // Indexed paths came from clients.
        const std::string shown = printableText(path);
        // Every open, the later ones while the download runs too, goes
        // through the capture folders without following a link.
        const auto opener = [](const std::string& named) {
            // O_NONBLOCK keeps the open from hanging if the path names a FIFO that has no writer.
            return openInCaptureRoots(named, O_RDONLY | O_NONBLOCK);
        };
        // The probe exists only to learn why an open fails, and errno is read straight after it,
        // before another call can change it. Other failures, such as a missing file, are left to
        // create().
        if (nerivo::platform::UniqueFd probe = opener(path); !probe && (errno == EXDEV || errno == ELOOP)) {
            CV_LOG(LogWarning, "Leaving out [%s]: not inside the capture folders", shown.c_str());
            continue;
        }
        CV_LOG(LogDebug, "Detecting format for file: [%s]", shown.c_str());
        if (auto reader = FileFormatParser::create(record, opener)) {
            CV_LOG(LogDebug, "Successfully deceted format for file: [%s]", shown.c_str());
            readers.push_back(std::move(reader));
        }
        CV_LOG(LogDebug, "Cleaning up resources for file: [%s]", shown.c_str());
    }
    CV_LOG(LogDebug, "Cleaning up resources for file list");
    return readers;
}

std::string fileNameOf(const CaptureQuery& query) {
    return "capture_" + nanosecondsToString(query.startTs()) + "_" + nanosecondsToString(query.endTs()) + ".pcapng";
}

}  // namespace

Response extractCapture(CaptureQuery query) {
    // Declared outside the block so that the records outlive the database object, which is gone
    // before any capture file is opened.
    std::vector<CaptureRecord> records;
    {
        AmbrelDatabase database;
        CV_LOG(LogNormal, "Requesting pcap between: %lld and %lld", static_cast<long long>(query.startTs()),
               static_cast<long long>(query.endTs()));
        CV_LOG(LogNormal, "Starting process to deliver the file...");
        records = database.selectCaptures(query, CapturePurpose::Download).records;
    }
    CV_LOG(LogNormal, "Found %zu files", records.size());
    if (records.empty()) {
        CV_LOG(LogNormal, "Unable to find traffic data for the requested parameters");
        return replyErrorPage(
            kRefusalTitle,
            "Unable to find traffic data for the requested time range and filters in your capture machine", 200);
    }
    const uint64_t total = totalSize(records);
    CV_LOG(LogDebug, "Total extraction file size: %lld bytes", static_cast<long long>(total));
    // Exactly 10 GiB, 10737418240 bytes, still passes.
    if (total > kMaxExtractionBytes) {
        return tooBig(total);
    }

    // The file name and the filter are both taken from the query here because it is moved into the
    // context further down.
    const std::string fileName = fileNameOf(query);
    const std::string filter = query.tsharkFilter();
    // An empty optional means either that no filter was asked for or that no slot was free; the
    // next test tells them apart by the filter. Unfiltered downloads take no slot and are not
    // limited by them.
    std::optional<FilterSlot> filterSlot = filter.empty() ? std::nullopt : FilterSlot::take();
    if (!filter.empty() && !filterSlot) {
        CV_LOG(LogWarning, "Refused a filtered download: %u run already", filteredDownloadLimit());
        Response busy = replyHtml(kFiltersBusyText, 503);
        busy.headers = {{"Retry-After", "30"}};
        return busy;
    }
    auto context = std::make_unique<ExtractionContext>(std::move(query), readersFor(records));
    CV_LOG(LogDebug, "Getting tshark filter");
    if (!filter.empty()) {
        CV_LOG(LogDebug, "Tshark filter found, starting threaded tshark instance...");
        // The context holds the slot before tshark starts, so it stays taken for as long as the
        // child can run.
        context->holdFilterSlot(std::move(*filterSlot));
        if (std::optional<Response> refusal = context->startFilter()) {
            // Returning here destroys the context, which stops the child, closes the readers and
            // gives the slot back.
            return std::move(*refusal);
        }
    } else {
        CV_LOG(LogNormal, "Bypassing tshark, no user filter found");
    }

    CV_LOG(LogDebug, "Successfully extracted files - Sending to FE");
    Response response;
    response.stream = std::move(context);
    // The length can't be known in advance, as the window and the filter decide which packets are
    // sent.
    response.streamSize = Response::kUnknownSize;
    response.blockSize = kBlockSize;
    response.headers = {{"Content-Type", "application/x-pcapng"},
                        {"Content-Disposition", "attachment; filename=" + fileName}};
    return response;
}
