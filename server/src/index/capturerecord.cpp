/*
 * Builds and checks capture rows, and asks the disk for a file's size on each call rather than
 * storing it.
 */
#include "index/capturerecord.h"

#include "core/utils.h"

// The first three parameters are all strings, so swapped arguments would still compile.
CaptureRecord::CaptureRecord(std::string file_path, std::string source, std::string es_index, uint64_t start_ts,
                             uint64_t end_ts, uint64_t n_packets)
    : es_index_(std::move(es_index)),
      file_path_(std::move(file_path)),
      source_(std::move(source)),
      start_ts_(start_ts),
      end_ts_(end_ts),
      n_packets_(n_packets) {}

bool CaptureRecord::isValid() const {
    return !file_path_.empty() && !source_.empty() && !es_index_.empty() && start_ts_ != 0 && end_ts_ != 0;
}

uint64_t CaptureRecord::fileSize() const {
    const int64_t size = getFileSize(file_path_);
    return size < 0 ? 0 : static_cast<uint64_t>(size);
}
