#include "core/capture_roots.h"

#include "core/configuration.h"
#include "core/utils.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool isInside(const fs::path& path, const fs::path& folder) {
    if (folder.empty()) {
        return false;
    }
    const auto [folderEnd, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    // A trailing separator of the folder ends in an empty element.
    return (folderEnd == folder.end() || folderEnd->empty()) && pathAt != path.end();
}

fs::path resolved(const std::string& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(fs::path(path), error);
    return error ? fs::path() : result;
}

}  // namespace

bool isUnderCaptureRoots(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    const fs::path target = resolved(path);
    if (target.empty()) {
        return false;
    }
    const Configuration& configuration = Configuration::instance();
    const std::array<std::string, 3> roots = {configuration.getCapturePath(), configuration.getAnalyzedCapturePath(),
                                              configuration.getCapturesRoot()};
    return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
        return !root.empty() && isInside(target, resolved(root));
    });
}

bool isIndexableCaptureFile(const std::string& path) {
    std::error_code error;
    return isUnderCaptureRoots(path) && fs::is_regular_file(fs::path(path), error) &&
           hasCaptureFileExtension(path);
}
