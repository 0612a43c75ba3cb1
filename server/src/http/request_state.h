#pragma once

// What the daemon keeps about one request between its calls of the access
// handler: made on the first call, released when the request completes.

#include <cstddef>
#include <string>

enum class RequestKind : unsigned { Other = 0, Post = 1 };

struct RequestState {
    RequestKind kind = RequestKind::Other;
    // The body of a POST request, collected piece by piece.
    std::string body;
    // More body arrived than a request may carry; the rest is dropped and the
    // request answered 413.
    bool bodyTooLarge = false;

    // Bodies are kept whole in memory, so they are bounded.
    static constexpr size_t kMaxBodySize = 1024 * 1024;
};
