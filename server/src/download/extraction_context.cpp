#include "download/extraction_context.h"

#include "core/configuration.h"

#include <algorithm>
#include <cstring>

ExtractionContext::ExtractionContext(CaptureQuery query, std::vector<std::unique_ptr<FileFormatParser>> readers)
    : readers_(std::move(readers)), query_(std::move(query)) {}

ExtractionContext::~ExtractionContext() { releaseExtraction(); }

bool ExtractionContext::nextPiece() {
    while (frontReader_ < readers_.size()) {
        if (const PacketBlock* packet = readers_[frontReader_]->nextInWindow(query_.startTs(), query_.endTs())) {
            unsent_ = packet->bytes.data();
            unsentSize_ = packet->bytes.size();
            return true;
        }
        // Finished: its file is closed before the next one is opened.
        readers_[frontReader_].reset();
        ++frontReader_;
    }
    return false;
}

size_t ExtractionContext::copyStream(char* buffer, size_t maximum) {
    // Packets go straight from the reader into the buffer; one larger than
    // what is left of it goes on in the next.
    size_t filled = 0;
    while (filled < maximum && (unsentSize_ > 0 || nextPiece())) {
        const size_t count = std::min(maximum - filled, unsentSize_);
        std::memcpy(buffer + filled, unsent_, count);
        unsent_ += count;
        unsentSize_ -= count;
        filled += count;
    }
    return filled;
}

ssize_t ExtractionContext::read(uint64_t /*position*/, char* buffer, size_t size) {
    return filterProcess_ ? readCaptureFiltered(buffer, size) : readCaptureDirect(buffer, size);
}

ssize_t ExtractionContext::readCaptureDirect(char* buffer, size_t maximum) {
    const size_t count = copyStream(buffer, maximum);
    return count > 0 ? static_cast<ssize_t>(count) : kEnd;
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
