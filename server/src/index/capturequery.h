#pragma once

// A selection of stored traffic: a time window (nanoseconds since the Unix
// epoch, 0 = open), an Elasticsearch index, capture sources and a display
// filter in tshark syntax (each empty = any).

#include <cstdint>
#include <string>
#include <vector>

class CaptureQuery {
public:
    CaptureQuery() = default;

    uint64_t startTs() const { return start_ts_; }
    uint64_t endTs() const { return end_ts_; }
    const std::string& tsharkFilter() const { return tshark_filter_; }
    const std::string& esIndex() const { return es_index_; }
    const std::vector<std::string>& sources() const { return sources_; }

    void setStartTs(uint64_t start_ts) { start_ts_ = start_ts; }
    void setEndTs(uint64_t end_ts) { end_ts_ = end_ts; }
    void setTsharkFilter(std::string filter) { tshark_filter_ = std::move(filter); }
    void setEsIndex(std::string es_index) { es_index_ = std::move(es_index); }
    void setSources(const std::vector<std::string>& sources) { sources_ = sources; }

    // The filter tshark applies to a download: the window (both ends
    // inclusive, as the capture readers cut it) and the user's filter, each
    // in parentheses, joined by " && "; "" when the query has none of them.
    std::string tsharkDisplayFilter() const;

private:
    uint64_t start_ts_ = 0;
    uint64_t end_ts_ = 0;
    std::string tshark_filter_;
    std::string es_index_;
    std::vector<std::string> sources_;
};
