#include "core/capture_roots.h"

#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using nerivo::platform::BeneathFolder;
using nerivo::platform::UniqueFd;

namespace {

// One configured folder as it was opened.
struct HeldRoot {
    // The configuration's text it was opened for.
    std::string configured;
    // The paths clients may name it by: as configured, and where the
    // configured path led when it was opened.
    fs::path named;
    fs::path resolved;
    std::shared_ptr<const BeneathFolder> folder;
    // Whom the folder belonged to when it was opened: a replacement must
    // belong to the same user, whoever the held folder was given to since.
    std::optional<uid_t> owner;
};

enum RootKind : size_t { CaptureFolder, AnalyzedFolder, CapturesRoot, RootKinds };

std::array<std::string, RootKinds> configuredRoots() {
    const Configuration& configuration = Configuration::instance();
    return {configuration.getCapturePath(), configuration.getAnalyzedCapturePath(), configuration.getCapturesRoot()};
}

std::shared_ptr<const HeldRoot> holdRoot(const std::string& configured, BeneathFolder folder) {
    auto root = std::make_shared<HeldRoot>();
    root->configured = configured;
    root->folder = std::make_shared<BeneathFolder>(std::move(folder));
    if (configured.empty() || configured.front() != '/') {
        return root;
    }
    root->named = fs::path(configured).lexically_normal();
    if (root->folder->valid()) {
        if (struct stat status {}; ::fstat(root->folder->fd(), &status) == 0) {
            root->owner = status.st_uid;
        }
        // Read back from the descriptor: the folder actually held, not
        // wherever the path leads by now.
        std::error_code error;
        const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(root->folder->fd()), error);
        if (!error && opened.is_absolute()) {
            root->resolved = opened;
        }
    }
    return root;
}

std::shared_ptr<const HeldRoot> openRoot(const std::string& configured) {
    const bool absolute = !configured.empty() && configured.front() == '/';
    return holdRoot(configured, BeneathFolder(absolute ? configured : std::string()));
}

std::string errorText(int number) { return std::error_code(number, std::generic_category()).message(); }

// What became of a held folder when the path it was configured by was
// looked at again.
struct FolderCheck {
    enum Outcome {
        // The path still leads to the held folder.
        Held,
        // Another folder stands there now and is held in its place.
        Taken,
        // Another thing stands there and may not be taken; the held folder
        // stays.
        Refused,
    };
    Outcome outcome;
    // Why it was refused.
    std::string reason;
    // The folder held afterwards, and the path looked at.
    std::shared_ptr<const BeneathFolder> folder;
    std::string path;
};

// Why the folder now at path may not stand in for a held one; none when it
// may: a folder itself, never a link, of the given owner.
std::optional<std::string> refusalToTake(const std::string& path, uid_t owner, UniqueFd& taken) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        return "it cannot be examined: " + errorText(errno);
    }
    if (S_ISLNK(named.st_mode)) {
        return "it is now a symbolic link";
    }
    taken.reset(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (!taken || ::fstat(taken.get(), &status) != 0) {
        return "it cannot be opened as a folder: " + errorText(errno);
    }
    if (status.st_uid != owner) {
        return "it belongs to user " + std::to_string(status.st_uid) + ", not to user " + std::to_string(owner);
    }
    return std::nullopt;
}

class HeldRoots {
public:
    static HeldRoots& instance() {
        static HeldRoots roots;
        return roots;
    }

    void open() {
        const std::array<std::string, RootKinds> configured = configuredRoots();
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t kind = 0; kind < RootKinds; ++kind) {
            roots_[kind] = openRoot(configured[kind]);
        }
    }

    // The held folders, each opened again only when its configured path
    // changed since.
    std::array<std::shared_ptr<const HeldRoot>, RootKinds> current() {
        const std::array<std::string, RootKinds> configured = configuredRoots();
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t kind = 0; kind < RootKinds; ++kind) {
            if (!roots_[kind] || roots_[kind]->configured != configured[kind]) {
                roots_[kind] = openRoot(configured[kind]);
            }
        }
        return roots_;
    }

    FolderCheck confirm(RootKind kind) {
        const std::string configured = configuredRoots()[kind];
        std::lock_guard<std::mutex> lock(mutex_);
        std::shared_ptr<const HeldRoot>& held = roots_[kind];
        if (!held || held->configured != configured) {
            held = openRoot(configured);
        }
        if (configured.empty() || configured.front() != '/') {
            return {FolderCheck::Refused, "its path is not absolute", held->folder, configured};
        }
        std::optional<struct stat> before;
        if (struct stat status {}; held->folder->valid() && ::fstat(held->folder->fd(), &status) == 0) {
            before = status;
        }
        // Links on the way are followed as when the folder was first opened:
        // the configured path may lead through them.
        const UniqueFd atPath(::open(configured.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat now {};
        if (before && atPath && ::fstat(atPath.get(), &now) == 0 && now.st_dev == before->st_dev &&
            now.st_ino == before->st_ino) {
            return {FolderCheck::Held, "", held->folder, configured};
        }
        UniqueFd taken;
        // The server's own user when nothing was held.
        const uid_t owner = held->folder->valid() && held->owner ? *held->owner : ::geteuid();
        if (std::optional<std::string> refusal = refusalToTake(configured, owner, taken)) {
            return {FolderCheck::Refused, std::move(*refusal), held->folder, configured};
        }
        held = holdRoot(configured, BeneathFolder(std::move(taken)));
        return {FolderCheck::Taken, "", held->folder, configured};
    }

private:
    std::mutex mutex_;
    std::array<std::shared_ptr<const HeldRoot>, RootKinds> roots_;
};

// The names of path below folder; none when the path is not inside it.
std::optional<fs::path> below(const fs::path& path, const fs::path& folder) {
    auto folderAt = folder.begin();
    auto pathAt = path.begin();
    for (; folderAt != folder.end() && !folderAt->empty(); ++folderAt, ++pathAt) {
        if (pathAt == path.end() || *pathAt != *folderAt) {
            return std::nullopt;
        }
    }
    fs::path rest;
    for (; pathAt != path.end(); ++pathAt) {
        rest /= *pathAt;
    }
    if (rest.empty() || rest == ".") {
        return std::nullopt;
    }
    return rest;
}

struct Placement {
    std::shared_ptr<const BeneathFolder> folder;
    std::string relative;
};

// The innermost held folder holding the path, by the path it was configured
// with or the one it had when it was opened.
std::optional<Placement> placementOf(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    const fs::path target = fs::path(path).lexically_normal();
    std::optional<Placement> best;
    size_t bestDepth = 0;
    for (const std::shared_ptr<const HeldRoot>& root : HeldRoots::instance().current()) {
        if (!root->folder->valid()) {
            continue;
        }
        for (const fs::path& folder : {root->named, root->resolved}) {
            if (folder.empty()) {
                continue;
            }
            const std::optional<fs::path> rest = below(target, folder);
            const size_t depth = static_cast<size_t>(std::distance(folder.begin(), folder.end()));
            if (rest && (!best || depth > bestDepth)) {
                best = Placement{root->folder, rest->string()};
                bestDepth = depth;
            }
        }
    }
    return best;
}

}  // namespace

void openCaptureRoots() { HeldRoots::instance().open(); }

UniqueFd openInCaptureRoots(const std::string& path, int flags) {
    const std::optional<Placement> placement = placementOf(path);
    if (!placement) {
        errno = EXDEV;
        return {};
    }
    return placement->folder->open(placement->relative, flags);
}

int removeFromCaptureRoots(const std::string& path) {
    const std::optional<Placement> placement = placementOf(path);
    return placement ? placement->folder->unlink(placement->relative) : EXDEV;
}

bool isIndexableCaptureFile(const std::string& path) {
    const UniqueFd file = openInCaptureRoots(path, O_PATH);
    struct stat status {};
    return file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && hasCaptureFileExtension(path);
}

std::shared_ptr<const BeneathFolder> confirmHeldFolder(WrittenFolder which, const char* logTag,
                                                       const char* goingOn) {
    const bool capture = which == WrittenFolder::Capture;
    const FolderCheck check = HeldRoots::instance().confirm(capture ? CaptureFolder : AnalyzedFolder);
    if (check.outcome == FolderCheck::Held) {
        return check.folder;
    }
    const char* title = capture ? "capture folder" : "analysed-captures folder";
    const std::string shown = printableText(check.path);
    if (check.outcome == FolderCheck::Taken) {
        CV_LOG(LogWarning, "%s The %s '%s' was replaced since it was opened; %s", logTag, title, shown.c_str(),
               goingOn);
        return check.folder;
    }
    CV_LOG(LogError, "%s The %s '%s' was replaced since it was opened and the new one is not taken: %s - Unable to "
           "continue",
           logTag, title, shown.c_str(), check.reason.c_str());
    return nullptr;
}
