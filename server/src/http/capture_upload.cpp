/*
 * Receives a multipart upload chunk by chunk and stores the capture in the folder of analysed
 * captures. The first chunk of the file part opens the target, the bytes gather in blocks that are
 * written when full, and finish() writes the rest and closes the file. Failures pass through
 * fail(), which gives up the target; the destructor does the same for an upload that never
 * finished. Two pieces of state are shared by all uploads: an atomic count that limits how many
 * run at once, and a locked set of target paths that keeps two of them off the same file.
 */
#include "http/capture_upload.h"

#include "core/capture_roots.h"
#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/utils.h"
#include "session/commandresultjson.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kWriteBlock = 1024 * 1024;
constexpr const char* kUploadCommand = "AnalyzeCapture";
constexpr const char* kJsonReceived = "Upload OK";
constexpr const char* kFileReceived = "Upload completed successfully";

std::atomic<unsigned> uploadCount{0};

// Target paths being written by an upload right now.
struct ClaimedNames {
    std::mutex mutex;
    std::set<std::string> paths;
};

ClaimedNames& claimedNames() {
    static ClaimedNames names;
    return names;
}

bool claimName(const std::string& path) {
    ClaimedNames& names = claimedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    // The insert tests and claims in one step under the lock: second is false when another upload
    // already holds the path.
    return names.paths.insert(path).second;
}

void unclaimName(const std::string& path) {
    ClaimedNames& names = claimedNames();
    std::lock_guard<std::mutex> lock(names.mutex);
    names.paths.erase(path);
}

std::string refusalDocument(const std::string& message) {
    return analyzerResultToJson(message, kUploadCommand, true, 6);
}

}  // namespace

std::optional<UploadSlot> UploadSlot::take() {
    unsigned current = uploadCount.load();
    do {
        if (current >= kMaxUploads) {
            return std::nullopt;
        }
    } while (!uploadCount.compare_exchange_weak(current, current + 1));
    return UploadSlot(current + 1);
}

// The source stops holding the slot, so a moved slot is counted down once and not twice.
UploadSlot::UploadSlot(UploadSlot&& other) noexcept
    : held_(std::exchange(other.held_, false)), countWhenTaken_(other.countWhenTaken_) {}

unsigned UploadSlot::giveBack() {
    // A second call finds held_ already false and only reports the count. fetch_sub returns the
    // value from before, hence the - 1 below: 3 becomes 2, and 2 is returned.
    if (!std::exchange(held_, false)) {
        return uploadCount.load();
    }
    return uploadCount.fetch_sub(1) - 1;
}

unsigned uploadingClients() { return uploadCount.load(); }

CaptureUpload::~CaptureUpload() {
    // After a success the file stays and just the claim is dropped. The claim outlasts finish(),
    // so no other upload can replace the file while this object lives.
    if (!finished_ || failed_) {
        releaseTarget();
    } else if (claimedName_) {
        unclaimName(path_);
    }
}

// Returns false so that callers can refuse and leave in one statement.
bool CaptureUpload::fail(unsigned status, std::string message) {
    message_ = std::move(message);
    status_ = status;
    failed_ = true;
    releaseTarget();
    return false;
}

// Closes and removes what this upload wrote, and frees its name.
void CaptureUpload::releaseTarget() {
    // Without the claim, a file at this path belongs to someone else and must be left alone.
    if (!claimedName_) {
        return;
    }
    file_.reset();
    pending_.clear();
    // Only the file this upload made: the name may have changed hands.
    struct stat status {};
    // Compares device and inode with those noted when the file was made, without following a link,
    // and unlinks only on a match.
    if (written_ && ::fstatat(folder_->fd(), leaf_.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == written_->first && status.st_ino == written_->second && folder_->unlink(leaf_) == 0) {
        CV_LOG(LogNormal, "Removed incomplete upload file '%s'", printableText(path_).c_str());
    }
    written_.reset();
    // Freed after the unlink: released earlier, the name could be claimed by a new upload whose
    // file appears between the check and the removal.
    unclaimName(path_);
    claimedName_ = false;
}

bool CaptureUpload::receive(const std::string& partName, const char* fileName, const char* data, size_t size) {
    // Keeps the first failure's status and message, whatever chunks still arrive.
    if (failed_) {
        return false;
    }
    if (partName == "json") {
        // Tested before appending, so the stored part never grows past the limit.
        if (jsonPart_.size() + size > kMaxJsonPartSize) {
            return fail(413, "Request body too large");
        }
        jsonPart_.append(data, size);
        CV_LOG(LogNormal, "FOUND JSON FROM MULTIPART UPLOAD '%s'", printableText(std::string(data, size)).c_str());
        succeed(kJsonReceived);
        return true;
    }
    if (partName != "file") {
        return fail(400, "Missing key: file");
    }
    // An open file means the first chunk has passed the name checks; later chunks go straight to
    // write().
    if (!file_.valid()) {
        if (fileName == nullptr) {
            CV_LOG(LogWarning, "Missing 'filename' for multi-part request");
            return fail(400, refusalDocument("Couldn't find filename, unable to start Analysis"));
        }
        if (!hasCaptureFileExtension(fileName)) {
            CV_LOG(LogWarning, "File format is not a capture file, impossible to analyze");
            return fail(400, refusalDocument("File format is not a capture file, impossible to analyze"));
        }
        if (!openTarget(fileName)) {
            return false;
        }
    }
    if (!write(data, size)) {
        return fail(500, "Error writing upload file");
    }
    succeed(kFileReceived);
    return true;
}

// Called after each accepted chunk, so the result is provisional: a later fail() overwrites it,
// and with both parts present the one received last decides the text.
void CaptureUpload::succeed(const char* message) {
    message_ = message;
    status_ = 200;
}

bool CaptureUpload::openTarget(const char* fileName) {
    CV_LOG(LogNormal, "Correctly found upload filename: %s", printableText(fileName).c_str());
    path_ = (Configuration::instance().getAnalyzedCapturePath() + "/" + baseName(fileName)).substr(0, kMaxPathLength);
    const std::string shown = printableText(path_);
    CV_LOG(LogNormal, "Trying to make new upload file at '%s'", shown.c_str());
    // The name is made and replaced only through the held folder: a link
    // put in its place, or in the folder's, is never written through. The
    // analyser reads the file by its path, so the held folder must be the
    // one the path leads to.
    folder_ = confirmHeldFolder(WrittenFolder::AnalyzedCaptures, "[Upload]", "storing uploads in the new folder");
    // Taken from the path after it was cut to length, so the name opened in the folder and the
    // path shown and claimed agree.
    leaf_ = baseName(path_);
    if (!folder_ || !folder_->valid()) {
        return fail(500, "Error for upload destination path");
    }
    // Claimed before the old file is removed; otherwise this upload could delete the file another
    // one is still writing.
    if (!claimName(path_)) {
        CV_LOG(LogWarning, "An upload of '%s' is still in progress", shown.c_str());
        return fail(503, "An upload of the same file is in progress, please retry later");
    }
    claimedName_ = true;
    // A folder of that name is never removed; the open below fails on it.
    const int removal = folder_->unlink(leaf_);
    if (removal == 0) {
        CV_LOG(LogWarning, "File with the same name already exists, removing the old one: '%s'", shown.c_str());
        CV_LOG(LogWarning, "File deleted: '%s'", shown.c_str());
    } else if (removal != ENOENT && removal != EISDIR) {
        CV_LOG(LogError, "Could not delete file: '%s' with Erc: %ld", shown.c_str(), static_cast<long>(removal));
        // Appending to the old file would analyse both.
        unclaimName(path_);
        claimedName_ = false;
        return fail(500, "Could not replace existing upload file");
    }
    // A new file only: one that appeared since is not ours to write. Owner
    // only, as it holds captured traffic.
    file_ = folder_->open(leaf_, O_WRONLY | O_CREAT | O_EXCL, 0600);
    struct stat status {};
    if (!file_.valid() || ::fstat(file_.get(), &status) != 0) {
        CV_LOG(LogError, "Could not make upload file '%s' (error %d)", shown.c_str(), errno);
        file_.reset();
        unclaimName(path_);
        claimedName_ = false;
        return fail(500, "Error writing upload file");
    }
    // Taken from the open descriptor and not from the name, so it identifies the file made here
    // even if the name is replaced later.
    written_.emplace(status.st_dev, status.st_ino);
    CV_LOG(LogNormal, "Made new upload file at '%s'", shown.c_str());
    pending_.reserve(kWriteBlock);
    return true;
}

bool CaptureUpload::write(const char* data, size_t size) {
    while (size > 0) {
        // Fills the block at most to its end. With 1,000,000 bytes pending and 100,000 arriving,
        // 48,576 complete the block, it is flushed, and the other 51,424 start the next one. A
        // full block is emptied at once, so there is always room here.
        const size_t taken = std::min(size, kWriteBlock - pending_.size());
        pending_.insert(pending_.end(), data, data + taken);
        data += taken;
        size -= taken;
        if (pending_.size() == kWriteBlock && !flush()) {
            return false;
        }
    }
    return true;
}

bool CaptureUpload::flush() {
    size_t written = 0;
    while (written < pending_.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from the offset reached. A
        // count of zero is treated as an error, as retrying it could loop forever.
        const ssize_t count = ::write(file_.get(), pending_.data() + written, pending_.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            CV_LOG(LogError, "Could not write upload file '%s' (error %d)", printableText(path_).c_str(), errno);
            return false;
        }
        written += static_cast<size_t>(count);
    }
    pending_.clear();
    return true;
}

bool CaptureUpload::finish() {
    finished_ = true;
    // An upload that opened no file, such as one with just a JSON part, succeeds here with nothing
    // to write.
    if (failed_ || !file_.valid()) {
        return !failed_;
    }
    const bool flushed = flush();
    // Closed even when the flush failed. release() gives up the descriptor first so it is not
    // closed twice, and the result counts because some file systems report a write error only on
    // close.
    const bool closed = ::close(file_.release()) == 0;
    CV_LOG(LogNormal, "Closed upload file");
    if (!flushed || !closed) {
        return fail(500, "Error writing upload file");
    }
    return true;
}

namespace {

struct SpaceProbe {
    std::mutex mutex;
    std::function<int64_t(const std::string&)> probe;
};

SpaceProbe& spaceProbe() {
    static SpaceProbe probe;
    return probe;
}

}  // namespace

int64_t availableUploadSpace() {
    const std::string folder = Configuration::instance().getAnalyzedCapturePath();
    std::function<int64_t(const std::string&)> probe;
    {
        // Copied under the lock but called outside it, so a slow probe does not block a
        // replacement, and a replacement cannot destroy the function while it runs.
        std::lock_guard<std::mutex> lock(spaceProbe().mutex);
        probe = spaceProbe().probe;
    }
    return probe ? probe(folder) : getAvailableDiskSpace(folder);
}

void setUploadSpaceProbe(std::function<int64_t(const std::string& folder)> probe) {
    std::lock_guard<std::mutex> lock(spaceProbe().mutex);
    // An empty function brings back the real disk query.
    spaceProbe().probe = std::move(probe);
}
