#pragma once

// Filtered downloads that run at once. Each runs a tshark, which holds
// about 160 MB while it works; a client reading slowly keeps it running, so
// their number is bounded and a download beyond it refused before anything
// is started.

#include <optional>

class FilterSlot {
public:
    // None while the limit is reached.
    static std::optional<FilterSlot> take();
    FilterSlot(FilterSlot&& other) noexcept;
    FilterSlot& operator=(FilterSlot&&) = delete;
    ~FilterSlot();

private:
    FilterSlot() = default;
    bool held_ = true;
};

// The limit in force; defaultFilteredDownloadLimit() of the starting thread
// until set.
unsigned filteredDownloadLimit();
// Two per processor the calling thread may run on.
unsigned defaultFilteredDownloadLimit();
void setFilteredDownloadLimit(unsigned limit);
