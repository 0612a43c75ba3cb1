#pragma once

// What the daemon keeps about one request between its calls of the access
// handler: made on the first call, released when the request completes.

#include "http/capture_upload.h"

#include <cstddef>
#include <memory>
#include <string>

struct RequestState {
    // The body of a POST request, collected piece by piece.
    std::string body;
    // Only for an admitted capture upload: its parts as they arrived.
    std::unique_ptr<CaptureUpload> upload;

    // Bodies are kept whole in memory, so they are bounded: one that passes
    // the bound is refused (413) as it does.
    static constexpr size_t kMaxBodySize = 1024 * 1024;
};
