// The filtered half of a download: the feeder thread writes the stream into
// tshark, the connection's thread sends what tshark lets through.

#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/timetext.h"
#include "download/extraction_context.h"
#include "http/replies.h"

#include <chrono>
#include <exception>
#include <thread>
#include <vector>

namespace {

constexpr auto kPollWait = std::chrono::milliseconds(1);
// What the feeder cuts at a time for tshark's input pipe.
constexpr size_t kFeedPiece = 1024 * 1024;
// A hang guard only: tshark takes its filter within a second or two even on
// a busy machine. Past it the download goes on, and a refusal then breaks
// it off after the headers.
constexpr auto kFilterVerdictWait = std::chrono::seconds(30);

}  // namespace

std::optional<Response> ExtractionContext::startFilter() {
    // tshark stops reading at a packet beyond its own limit: such packets
    // are left out (and logged) instead of cutting the download short.
    for (auto& reader : readers_) {
        reader->setMaxPacketLength(kTsharkMaxPacketLength);
    }
    filterProcess_ = std::make_unique<TShark>();
    if (filterProcess_->start(query_) != 0) {
        filterProcess_.reset();
        return replyHtml("Error : Unable to start the capture filter", 500);
    }
    feeder_ = std::thread(&ExtractionContext::feedFilter, this);

    // tshark compiles its display filter before it reads a byte: once it
    // reads (or writes), the filter stands. One that ends first, with
    // nothing read and the stream sound on our side, refused the filter.
    const auto giveUp = std::chrono::steady_clock::now() + kFilterVerdictWait;
    const auto undecided = [&] {
        return !filterProcess_->inputTaken() && !filterProcess_->outputWaiting() &&
               feedResult_ == FeedResult::Running;
    };
    while (undecided() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(kPollWait);
    }
    const bool refused = feedResult_ == FeedResult::Failed && !feederFault_ && !filterProcess_->inputTaken() &&
                         !filterProcess_->outputWaiting();
    if (!refused) {
        return std::nullopt;
    }
    const std::string reason = filterProcess_->complaint();
    CV_LOG(LogWarning, "Bad request, tshark refused the display filter: %s", printableText(reason).c_str());
    return replyHtml("Error : Bad display filter: " + escapeHtml(reason), 400);
}

bool ExtractionContext::sendToFilter(const char* bytes, size_t size) {
    size_t taken = 0;
    while (taken < size) {
        if (cancelled_) {
            return false;
        }
        const int64_t written = filterProcess_->write(bytes + taken, size - taken);
        if (written < 0) {
            CV_LOG(LogWarning, "Send error");
            return false;
        }
        if (written == 0) {
            std::this_thread::sleep_for(kPollWait);  // tshark's input pipe is full
        }
        taken += static_cast<size_t>(written);
    }
    return true;
}

bool ExtractionContext::feedAll() {
    std::vector<char> buffer(kFeedPiece);
    while (const size_t count = copyStream(buffer.data(), buffer.size())) {
        if (!sendToFilter(buffer.data(), count)) {
            return false;
        }
    }
    return true;
}

void ExtractionContext::feedFilter() {
    Stopwatch stopwatch;
    stopwatch.start();
    bool complete = false;
    try {
        complete = feedAll();
    } catch (const std::exception& error) {
        feederFault_ = true;
        CV_LOG(LogError, "Feeding the capture filter failed: %s", error.what());
    } catch (...) {
        feederFault_ = true;
        CV_LOG(LogError, "Feeding the capture filter failed");
    }
    // Waits until tshark has ended, so its output is complete in the pipe;
    // after a cancel only for a bounded time.
    filterProcess_->closeInput();
    // tshark may refuse the stream only after taking all of it (a display
    // filter it rejects, on a download that fits into its pipe).
    if (complete && !filterProcess_->exitedCleanly()) {
        CV_LOG(LogWarning, "Send error: tshark did not end cleanly");
        complete = false;
    }
    stopwatch.stop();
    if (complete) {
        CV_LOG(LogNormal, "Data sent in %llu us\n", static_cast<unsigned long long>(stopwatch.elapsedMicroseconds()));
    } else {
        status_ = 500;
    }
    feedResult_ = complete ? FeedResult::Complete : FeedResult::Failed;
}

ssize_t ExtractionContext::readCaptureFiltered(char* buffer, size_t maximum) {
    while (true) {
        const int64_t got = filterProcess_->read(buffer, maximum);
        if (got > 0) {
            return static_cast<ssize_t>(got);
        }
        if (got < 0) {
            // The end only counts as complete when the feeder handed tshark
            // everything and tshark ended well: a failed peek or read, or a
            // failed feeder, must not look like a finished download. After a
            // true end the feeder's verdict follows at once; after a failed
            // read tshark is stopped so that the feeder can finish.
            if (feedResult_ == FeedResult::Running) {
                cancelled_ = true;
                filterProcess_->stop();
                while (feedResult_ == FeedResult::Running) {
                    std::this_thread::sleep_for(kPollWait);
                }
            }
            return feedResult_ == FeedResult::Complete && status_ == 200 ? kEnd : kError;
        }
        std::this_thread::sleep_for(kPollWait);
    }
}
