// The window driver obeys its FIFO only when no one but the manager's user
// can write it: another user's FIFO, one others may write, a link or no FIFO
// at all is refused with a line on standard error, and nobody reads it.

#include "core/window_driver.h"
#include "manager_rig.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using manager_testing::processEventsUntil;

namespace {

// Standard error goes to a file for the object's lifetime.
class CapturedStandardError {
public:
    // Flushing first sends text already buffered to the old destination, not into the file.
    // O_TRUNC empties the file on each capture, so a path used again holds only the latest
    // capture.
    explicit CapturedStandardError(const QString& path) {
        std::fflush(stderr);
        // The duplicate keeps the original standard error open while descriptor 2 points at the
        // file; the destructor needs it to switch back.
        saved_ = ::dup(2);
        const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~CapturedStandardError() {
        // Text still buffered must be flushed while descriptor 2 is the file, or it would come out
        // on the restored standard error.
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

private:
    int saved_ = -1;
};

class WindowDriverFifo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        window.setObjectName(QStringLiteral("Window"));
        button->setObjectName(QStringLiteral("Start"));
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // The variable belongs to the whole process, so a path left set would reach tests that run
    // later.
    void TearDown() override { ::unsetenv("AMBREL_WINDOW_DRIVER"); }

    // A driver on this path, made while standard error is captured.
    std::unique_ptr<WindowDriver> driverOn(const QString& path) {
        ::setenv("AMBREL_WINDOW_DRIVER", QFile::encodeName(path).constData(), 1);
        // Declared outside the block so that the driver outlives the capture. Standard error is
        // back before setWindow runs, so the file holds only what the constructor wrote.
        std::unique_ptr<WindowDriver> driver;
        {
            CapturedStandardError captured(errors);
            driver = std::make_unique<WindowDriver>();
        }
        driver->setWindow(&window);
        return driver;
    }

    // A file that cannot be opened reads as an empty string, the same as a driver that said
    // nothing.
    std::string said() const {
        QFile file(errors);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    // A FIFO of exactly this mode (the umask left out).
    QString fifo(const QString& name, mode_t mode) const {
        const QString path = folder.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        // mkfifo's mode is cut by the umask: 0666 under umask 022 would give 0644. The chmod after
        // it sets the mode exactly.
        EXPECT_EQ(::mkfifo(encoded.constData(), 0600), 0);
        EXPECT_EQ(::chmod(encoded.constData(), mode), 0);
        return path;
    }

    // Must stay above errors, whose initialiser asks the folder for a path; members are
    // initialised in the order they are declared.
    QTemporaryDir folder;
    const QString errors = folder.filePath(QStringLiteral("stderr.txt"));
    QWidget window;
    // The window is its parent and deletes it.
    QPushButton* button = new QPushButton(&window);
    int clicks = 0;
};

// A writer's open succeeds only when someone reads the FIFO.
bool someoneReadsFifo(const QString& path) {
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of waiting for one.
    // A missing path or a folder fails too, and so also counts as unread.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

void writeToFifo(const QString& path, const std::string& text) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // ASSERT_GE returns from the function on failure, which is why this helper returns void.
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
}

TEST_F(WindowDriverFifo, PrivateFifoOfThisUserIsObeyed) {
    const QString path = fifo(QStringLiteral("driver"), 0600);
    const auto driver = driverOn(path);
    EXPECT_EQ(said(), "");
    const QString picture = folder.filePath(QStringLiteral("window.png"));
    // Both commands go in one write, each ended by a newline.
    writeToFifo(path, "click Start\npicture " + picture.toStdString() + "\n");
    // The commands take effect only while events are processed, so the test waits for exactly one
    // click and a picture file that is not empty.
    EXPECT_TRUE(processEventsUntil([&] { return clicks == 1 && QFile(picture).size() > 0; }));
}

TEST_F(WindowDriverFifo, FifoOthersMayWriteIsRefusedAndNotRead) {
    const QString good = fifo(QStringLiteral("good"), 0600);
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(good, link));
    const QString plain = folder.filePath(QStringLiteral("plain"));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Refused {
        const char* name;
        QString path;
        std::string reason;
    };
    // The FIFOs are made while this array is initialised. Modes 0602 and 0620 each add a single
    // write bit to 0600, so others and the group are tested apart from each other.
    const Refused cases[] = {
        {"written by all", fifo(QStringLiteral("all"), 0666), "may be written by other users"},
        {"written by others", fifo(QStringLiteral("others"), 0602), "may be written by other users"},
        {"written by the group", fifo(QStringLiteral("group"), 0620), "may be written by other users"},
        {"a link to a private FIFO", link, "cannot be opened: " + std::string(std::strerror(ELOOP))},
        {"a missing path", folder.filePath(QStringLiteral("missing")),
         "cannot be opened: " + std::string(std::strerror(ENOENT))},
        {"a folder", folder.path(), "cannot be opened: " + std::string(std::strerror(EISDIR))},
        {"a plain file", plain, "is no FIFO"},
    };
    for (const Refused& refused : cases) {
        SCOPED_TRACE(refused.name);
        const auto driver = driverOn(refused.path);
        // Comparing the whole output also rules out a second line. The plain file, for example,
        // must give its path followed by " is no FIFO; no commands are read".
        EXPECT_EQ(said(), "window driver: " + refused.path.toStdString() + " " + refused.reason +
                              "; no commands are read\n");
        // A plain file opens for writing without any reader, so the probe would return true for it
        // and prove nothing.
        if (refused.path != plain) {
            EXPECT_FALSE(someoneReadsFifo(refused.path));
        }
    }
    EXPECT_EQ(clicks, 0);
}

// Another user made the FIFO first, where the manager's user would have:
// private to that user, yet the manager's user may open it (as root does).
TEST_F(WindowDriverFifo, FifoOfAnotherUserIsRefusedAndNotRead) {
    const passwd* nobody = ::getpwnam("nobody");
    // Only root can give a file away with chown, so for other users the test is skipped, not
    // failed.
    if (::geteuid() != 0 || nobody == nullptr) {
        GTEST_SKIP() << "handing a FIFO to another user takes root and a user \"nobody\"";
    }
    const QString path = fifo(QStringLiteral("theirs"), 0600);
    // The mode stays 0600 and root may open the FIFO anyway, so neither the mode nor a failed open
    // can cause the refusal; only the owner differs.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const auto driver = driverOn(path);
    EXPECT_EQ(said(), "window driver: " + path.toStdString() + " belongs to another user; no commands are read\n");
    // Root passes the permission check here, so a failed open means that nobody reads the FIFO.
    // The driver is still alive at this point.
    EXPECT_FALSE(someoneReadsFifo(path));
}

}  // namespace
