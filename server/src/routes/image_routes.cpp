// Images the dashboard loads from the "img" folder of the working folder,
// streamed from disk. Nothing outside that folder is served, and no link
// is followed on the way (the folder itself included).

#include "http/replies.h"
#include "platform/beneath_folder.h"
#include "platform/unique_fd.h"
#include "routes/route_areas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace {

constexpr std::string_view kNotFoundPage =
    "<html><head><title>File not found</title></head><body>File not found</body></html>";
constexpr size_t kBlockSize = 32 * 1024;

class FileStream : public ResponseStream {
public:
    explicit FileStream(nerivo::platform::UniqueFd file) : file_(std::move(file)) {}

    ssize_t read(uint64_t position, char* buffer, size_t size) override {
        const ssize_t count = ::pread(file_.get(), buffer, size, static_cast<off_t>(position));
        // The size was promised up front: a file that shrank cannot keep it.
        return count > 0 ? count : kError;
    }

private:
    nerivo::platform::UniqueFd file_;
};

// Relative, inside "img/", and never climbing out of it.
bool isInsideImageFolder(const std::string& path) {
    if (path.rfind("img/", 0) != 0 || (path.size() > 1 && path[1] == ':')) {
        return false;
    }
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find_first_of("/\\", start), path.size());
        if (path.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

Response notFound() {
    Response response;
    response.status = 404;
    response.fixedBody = kNotFoundPage;
    return response;
}

Response imageFile(const Request& request) {
    const std::string path = request.url.substr(1);
    if (!isInsideImageFolder(path)) {
        return notFound();
    }
    nerivo::platform::UniqueFd file = nerivo::platform::BeneathFolder(".").open(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return notFound();
    }
    Response response;
    response.stream = std::make_unique<FileStream>(std::move(file));
    response.streamSize = static_cast<uint64_t>(status.st_size);
    response.blockSize = kBlockSize;
    return response;
}

}  // namespace

void addImageRoutes(RouteTable& routes) { routes.addGetContaining("/img/", &imageFile); }
