#pragma once

// One row of the capture index: a capture file that the analysis program
// wrote, with the time span (nanoseconds since the Unix epoch) and the
// packet count of its traffic.

#include <cstdint>
#include <string>

class CaptureRecord {
public:
    CaptureRecord() = default;
    // The routes know a file by its path first; the fields keep the index's
    // own order.
    CaptureRecord(std::string file_path, std::string source, std::string es_index, uint64_t start_ts,
                  uint64_t end_ts, uint64_t n_packets);

    const std::string& esIndex() const { return es_index_; }
    const std::string& filePath() const { return file_path_; }
    const std::string& source() const { return source_; }
    uint64_t startTs() const { return start_ts_; }
    uint64_t endTs() const { return end_ts_; }
    uint64_t nPackets() const { return n_packets_; }

    void setEsIndex(std::string es_index) { es_index_ = std::move(es_index); }
    void setFilePath(std::string file_path) { file_path_ = std::move(file_path); }
    void setSource(std::string source) { source_ = std::move(source); }
    void setStartTs(uint64_t start_ts) { start_ts_ = start_ts; }
    void setEndTs(uint64_t end_ts) { end_ts_ = end_ts; }
    void setNPackets(uint64_t n_packets) { n_packets_ = n_packets; }

    // Path, source and index given and both times non-zero. The times are
    // not compared with each other and an empty file may be stored.
    bool isValid() const;
    // Bytes of the file on disk, 0 when it cannot be examined.
    uint64_t fileSize() const;

private:
    std::string es_index_;
    std::string file_path_;
    std::string source_;
    uint64_t start_ts_ = 0;
    uint64_t end_ts_ = 0;
    uint64_t n_packets_ = 0;
};
