/*
 * Decides whether a path lies inside one of the configured capture folders by resolving both sides
 * to canonical form and comparing them component by component.
 */
#include "download/capture_roots.h"

#include "core/configuration.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Whole components are compared, so /data/cap does not contain /data/cap2/x. The folder itself
// doesn't count as inside: the file needs at least one component more.
bool isInside(const fs::path& file, const fs::path& folder) {
    const auto [folderEnd, fileAt] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return folderEnd == folder.end() && fileAt != file.end();
}

}  // namespace

bool isUnderCaptureRoots(const std::string& filePath) {
    std::error_code error;
    // Canonical form requires the file to exist, so a missing or unreachable one gives false.
    const fs::path file = fs::canonical(filePath, error);
    if (error) {
        return false;
    }
    const Configuration& configuration = Configuration::instance();
    for (const std::string& root : {configuration.getCapturePath(), configuration.getAnalyzedCapturePath(),
                                    configuration.getCapturesRoot()}) {
        if (root.empty()) {
            continue;
        }
        const fs::path folder = fs::canonical(root, error);
        // A folder that can't be resolved is passed over and the remaining ones are still tried.
        if (!error && isInside(file, folder)) {
            return true;
        }
    }
    return false;
}
