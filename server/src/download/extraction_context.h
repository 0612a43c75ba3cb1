#pragma once

// One capture download while it is sent: the readers of the selected files
// in order, the bytes cut but not yet handed on (the pcapng header first),
// and for a filtered download the tshark child with the thread that feeds
// it. The HTTP daemon owns the context as the reply's stream and destroys it
// when the reply is done or the client has gone.
//
// Direct: everything runs on the connection's thread. Filtered: the feeder
// thread owns the readers and the pending bytes, the connection's thread
// reads tshark's output; they share the tshark child and the atomics below.

#include "capture_files/fileformatparser.h"
#include "download/filter_slots.h"
#include "filters/tshark.h"
#include "http/response.h"
#include "index/capturequery.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class ExtractionContext : public ResponseStream {
public:
    ExtractionContext(CaptureQuery query, std::vector<std::unique_ptr<FileFormatParser>> readers);
    // Stops a running filter first: see releaseExtraction.
    ~ExtractionContext() override;
    ExtractionContext(const ExtractionContext&) = delete;
    ExtractionContext& operator=(const ExtractionContext&) = delete;

    // Sends the stream through the configured tshark with the query's
    // display filter: starts the child and the feeder thread, and waits
    // until tshark has taken the filter (it reads its input or writes) or
    // has ended, so that a refusal comes before any header. None when the
    // download goes on; otherwise the reply: 500 when tshark cannot be
    // started, 400 with tshark's reason when it refused the filter (no
    // feeder is then left running).
    std::optional<Response> startFilter();
    // Kept until the download is released, its tshark ended.
    void holdFilterSlot(FilterSlot slot) { filterSlot_.emplace(std::move(slot)); }

    ssize_t read(uint64_t position, char* buffer, size_t size) override;

private:
    ssize_t readCaptureDirect(char* buffer, size_t maximum);
    // Fills buffer with the stream's next bytes: the header, then the
    // window's packets file after file, a packet that does not fit continued
    // by the next call. 0 at the end.
    size_t copyStream(char* buffer, size_t maximum);
    // Points unsent_ at the next piece of the stream; false at the end.
    bool nextPiece();
    ssize_t readCaptureFiltered(char* buffer, size_t maximum);
    void feedFilter();
    // The whole stream into tshark; false when tshark refused it or the
    // download was cancelled.
    bool feedAll();
    // Writes all of bytes into tshark; false when tshark refused them or the
    // download was cancelled.
    bool sendToFilter(const char* bytes, size_t size);
    void releaseExtraction();

    std::vector<std::unique_ptr<FileFormatParser>> readers_;
    size_t frontReader_ = 0;
    const CaptureBytes header_ = FileFormatParser::outputHeader();
    // The rest of the piece being handed on: in header_ or in the front
    // reader's packet, which both outlive it. The header opens the stream
    // even when no file remains: an empty download is still a pcapng file
    // that capture programs can open.
    const uint8_t* unsent_ = header_.data();
    size_t unsentSize_ = header_.size();
    std::unique_ptr<TShark> filterProcess_;
    CaptureQuery query_;
    // 200, or 500 once the feeder failed.
    std::atomic<uint32_t> status_{200};
    // The feeder's verdict, given once tshark has ended.
    enum class FeedResult { Running, Complete, Failed };
    std::atomic<FeedResult> feedResult_{FeedResult::Running};
    // Set when the reply is released: the feeder stops between writes.
    std::atomic<bool> cancelled_{false};
    // Set when the feeder failed on its own side (a reader), not tshark's.
    std::atomic<bool> feederFault_{false};
    std::thread feeder_;
    std::optional<FilterSlot> filterSlot_;
};
