#pragma once

// One capture upload for analysis as the multipart reader delivers it: the
// "json" part kept in memory, the "file" part written under its base name
// into the analysed-captures folder. What went wrong is kept for the route
// to answer; a failed upload leaves no file behind.

#include "platform/beneath_folder.h"
#include "platform/unique_fd.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CaptureUpload {
public:
    CaptureUpload() = default;
    // Removes the file of an upload that failed or never ended.
    ~CaptureUpload();
    CaptureUpload(const CaptureUpload&) = delete;
    CaptureUpload& operator=(const CaptureUpload&) = delete;

    // One piece of one part; false stops the upload. fileName is null when
    // the part carries none.
    bool receive(const std::string& partName, const char* fileName, const char* data, size_t size);
    // The body has ended: writes what is buffered and closes the file. True
    // when the upload (still) succeeds.
    bool finish();

    // Empty until a piece arrived; the last outcome of the upload.
    const std::string& message() const { return message_; }
    unsigned status() const { return status_; }
    bool failed() const { return failed_; }
    // Empty until the file part was accepted.
    const std::string& path() const { return path_; }
    const std::string& jsonPart() const { return jsonPart_; }
    bool isFileOpen() const { return file_.valid(); }

    // The "json" part is held whole in memory.
    static constexpr size_t kMaxJsonPartSize = 1024 * 1024;
    // Longer target paths are cut.
    static constexpr size_t kMaxPathLength = 1023;

private:
    bool fail(unsigned status, std::string message);
    void succeed(const char* message);
    bool openTarget(const char* fileName);
    bool write(const char* data, size_t size);
    bool flush();
    void releaseTarget();

    std::string message_;
    unsigned status_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    std::string path_;
    std::string jsonPart_;
    // The analysed-captures folder as held since the start, and the
    // target's name in it.
    std::shared_ptr<const nerivo::platform::BeneathFolder> folder_;
    std::string leaf_;
    nerivo::platform::UniqueFd file_;
    // The device and inode of the file this upload made, until removed.
    std::optional<std::pair<dev_t, ino_t>> written_;
    // The multipart reader hands over small pieces; they reach the disk in
    // larger writes.
    std::vector<char> pending_;
    // This upload holds the target's name against a concurrent one.
    bool claimedName_ = false;
};

// One of the at most two uploads admitted and not yet completed; given
// back when it goes, whatever ends the request.
class UploadSlot {
public:
    static constexpr unsigned kMaxUploads = 2;
    // None while two uploads hold theirs.
    static std::optional<UploadSlot> take();
    UploadSlot(UploadSlot&& other) noexcept;
    UploadSlot& operator=(UploadSlot&&) = delete;
    ~UploadSlot() { giveBack(); }

    // The number of uploads once this one was counted.
    unsigned countWhenTaken() const { return countWhenTaken_; }
    // The number of uploads left afterwards.
    unsigned giveBack();

private:
    explicit UploadSlot(unsigned count) : countWhenTaken_(count) {}

    bool held_ = true;
    unsigned countWhenTaken_;
};
// Uploads admitted and not yet completed.
unsigned uploadingClients();

// Bytes free for uploads in the analysed-captures folder (made first); -1
// when unknown. Tests replace the file system's figure.
int64_t availableUploadSpace();
void setUploadSpaceProbe(std::function<int64_t(const std::string& folder)> probe);
