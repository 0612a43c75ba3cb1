#include "core/capture_roots.h"

#include "core/configuration.h"
#include "core/utils.h"
#include "platform/beneath_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;
using nerivo::platform::BeneathFolder;
using nerivo::platform::UniqueFd;

namespace {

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
    std::string folder;
    std::string relative;
};

// The innermost folder holding the path, as configured or as resolved (a
// configured folder may itself be reached through a link).
std::optional<Placement> placementOf(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    const fs::path target = fs::path(path).lexically_normal();
    const Configuration& configuration = Configuration::instance();
    const std::array<std::string, 3> roots = {configuration.getCapturePath(), configuration.getAnalyzedCapturePath(),
                                              configuration.getCapturesRoot()};
    std::optional<Placement> best;
    size_t bestDepth = 0;
    for (const std::string& root : roots) {
        if (root.empty() || root.front() != '/') {
            continue;
        }
        std::error_code error;
        const fs::path named = fs::path(root).lexically_normal();
        const fs::path resolved = fs::canonical(named, error);
        for (const fs::path& folder : {named, error ? fs::path() : resolved}) {
            if (folder.empty()) {
                continue;
            }
            const std::optional<fs::path> rest = below(target, folder);
            const size_t depth = static_cast<size_t>(std::distance(folder.begin(), folder.end()));
            if (rest && (!best || depth > bestDepth)) {
                best = Placement{folder.string(), rest->string()};
                bestDepth = depth;
            }
        }
    }
    return best;
}

}  // namespace

UniqueFd openInCaptureRoots(const std::string& path, int flags) {
    const std::optional<Placement> placement = placementOf(path);
    if (!placement) {
        errno = EXDEV;
        return {};
    }
    return BeneathFolder(placement->folder).open(placement->relative, flags);
}

int removeFromCaptureRoots(const std::string& path) {
    const std::optional<Placement> placement = placementOf(path);
    if (!placement) {
        return EXDEV;
    }
    const BeneathFolder folder(placement->folder);
    return folder.valid() ? folder.unlink(placement->relative) : errno;
}

bool isIndexableCaptureFile(const std::string& path) {
    const UniqueFd file = openInCaptureRoots(path, O_PATH);
    struct stat status {};
    return file && ::fstat(file.get(), &status) == 0 && S_ISREG(status.st_mode) && hasCaptureFileExtension(path);
}
