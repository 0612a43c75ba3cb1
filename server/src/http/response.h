#pragma once

// One HTTP reply as the routes build it: a status and either a body held in
// memory or a stream the daemon pulls from. The daemon (the one place that
// knows the HTTP library) turns it into the library's response.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A body produced while it is sent. The daemon owns the stream until the
// reply is done and then destroys it.
class ResponseStream {
public:
    static constexpr ssize_t kEnd = -1;    // no more data
    static constexpr ssize_t kError = -2;  // abort the reply

    virtual ~ResponseStream() = default;
    // Fills at most size bytes of buffer with the data at position; the
    // number of bytes, kEnd or kError.
    virtual ssize_t read(uint64_t position, char* buffer, size_t size) = 0;
};

struct Response {
    static constexpr uint64_t kUnknownSize = UINT64_MAX;

    unsigned status = 200;
    // The body, handed over to the daemon, which keeps it until the reply is
    // done.
    std::string body;
    // A body that lives for the whole process and is sent without a copy;
    // used instead of body when not empty.
    std::string_view fixedBody;
    // Set for a streamed body: its total size (or kUnknownSize) and the block
    // size the daemon reads with.
    std::unique_ptr<ResponseStream> stream;
    uint64_t streamSize = kUnknownSize;
    size_t blockSize = 32 * 1024;
    std::vector<std::pair<std::string, std::string>> headers;
};
