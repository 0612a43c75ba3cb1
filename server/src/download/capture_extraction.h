#pragma once

// The download of stored traffic: the indexed files that overlap the
// query's window, cut into one pcapng stream, through tshark when the query
// carries a display filter.

#include "http/response.h"
#include "index/capturequery.h"

#include <cstdint>

// More selected bytes than this are refused.
constexpr uint64_t kMaxExtractionBytes = 10ull * 1024 * 1024 * 1024;

// The streamed reply, or the page that refuses the download.
Response extractCapture(CaptureQuery query);
