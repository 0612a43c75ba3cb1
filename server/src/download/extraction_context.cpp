#include "download/extraction_context.h"

#include "core/configuration.h"

#include <algorithm>
#include <cstring>

ExtractionContext::ExtractionContext(CaptureQuery query, std::vector<std::unique_ptr<FileFormatParser>> readers)
    : readers_(std::move(readers)), query_(std::move(query)) {}

ExtractionContext::~ExtractionContext() { releaseExtraction(); }

std::optional<CaptureBytes> ExtractionContext::nextChunk() {
    // The header opens the stream even when no file remains: an empty
    // download is still a pcapng file that capture programs can open.
    if (!headerSent_) {
        headerSent_ = true;
        return FileFormatParser::outputHeader();
    }
    while (frontReader_ < readers_.size()) {
        if (auto chunk = readers_[frontReader_]->extract(query_.startTs(), query_.endTs(), kChunkBudget)) {
            return chunk;
        }
        // Finished: its file is closed before the next one is opened.
        readers_[frontReader_].reset();
        ++frontReader_;
    }
    return std::nullopt;
}

ssize_t ExtractionContext::read(uint64_t /*position*/, char* buffer, size_t size) {
    return filterProcess_ ? readCaptureFiltered(buffer, size) : readCaptureDirect(buffer, size);
}

ssize_t ExtractionContext::readCaptureDirect(char* buffer, size_t maximum) {
    while (pendingOffset_ >= pending_.size()) {
        auto chunk = nextChunk();
        if (!chunk) {
            return kEnd;
        }
        pending_ = std::move(*chunk);
        pendingOffset_ = 0;
    }
    // A chunk can be larger than the daemon asks for: the rest waits for the
    // next call.
    const size_t count = std::min(maximum, pending_.size() - pendingOffset_);
    std::memcpy(buffer, pending_.data() + pendingOffset_, count);
    pendingOffset_ += count;
    return static_cast<ssize_t>(count);
}

void ExtractionContext::releaseExtraction() {
    if (filterProcess_) {
        // A tshark blocked writing into a pipe nobody reads would ignore
        // SIGTERM and hold the feeder in its wait: its output is closed
        // first, so its writes fail. The input end stays with the feeder,
        // which closes it itself once it sees the cancel; only then is it
        // joined, which the bounded wait for tshark's end keeps short.
        cancelled_ = true;
        filterProcess_->closeOutput();
        filterProcess_->stop();
        if (feeder_.joinable()) {
            feeder_.join();
        }
        filterProcess_.reset();
    }
    readers_.clear();
}
