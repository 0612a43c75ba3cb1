#include "core/window_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

void report(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    std::fprintf(stderr, "window driver: %s\n", line.toLocal8Bit().constData());
}

// A button's text without its shortcut marks ("&Yes" is "Yes").
QString shownText(const QAbstractButton* button) {
    QString text = button->text();
    return text.remove(QLatin1Char('&'));
}

// Why the commands of this descriptor must not be obeyed; empty when they
// may be. Whoever can write the FIFO drives the window as this user and has
// its pictures written where it names: only this user may.
QString refusalOf(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) {
        return QStringLiteral("is no FIFO");
    }
    if (status.st_uid != ::geteuid()) {
        return QStringLiteral("belongs to another user");
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return QStringLiteral("may be written by other users");
    }
    return QString();
}

}  // namespace

WindowDriver::WindowDriver() {
    const QByteArray path = qgetenv("AMBREL_WINDOW_DRIVER");
    if (path.isEmpty()) {
        return;
    }
    // Read and write: the FIFO never reports an end while no one writes.
    // A link is not followed, and what was opened is checked, not the path:
    // nothing can be swapped in between.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    const int openError = errno;
    commands_.reset(fd);
    const QString refusal = commands_ ? refusalOf(commands_.get())
                                      : QStringLiteral("cannot be opened: %1").arg(qt_error_string(openError));
    if (!refusal.isEmpty()) {
        commands_.reset();
        report(QStringLiteral("%1 %2; no commands are read").arg(QFile::decodeName(path), refusal));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(commands_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), SIGNAL(activated(int)), this, SLOT(onReadable()));
    qApp->installEventFilter(this);
}

WindowDriver::~WindowDriver() {
    if (notifier_) {
        qApp->removeEventFilter(this);
    }
}

void WindowDriver::setWindow(QWidget* window) { window_ = window; }

bool WindowDriver::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            const auto* box = qobject_cast<const QMessageBox*>(widget);
            report(QStringLiteral("shown %1: %2").arg(widget->windowTitle(), box ? box->text() : QString()));
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowDriver::onReadable() {
    char bytes[4096];
    ssize_t count = 0;
    while ((count = ::read(commands_.get(), bytes, sizeof bytes)) > 0) {
        pending_.append(bytes, static_cast<int>(count));
    }
    // A command may open a box whose loop runs the next command: each line
    // leaves the buffer before it runs.
    for (int end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        run(line);
    }
}

void WindowDriver::run(const QByteArray& line) {
    const int space = line.indexOf(' ');
    const QByteArray command = space < 0 ? line : line.left(space);
    const QString argument = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1)).trimmed();
    if (command == "click") {
        click(argument);
    } else if (command == "answer") {
        answer(argument);
    } else if (command == "picture") {
        savePicture(argument);
    } else if (!command.isEmpty()) {
        report(QStringLiteral("unknown command %1").arg(QString::fromUtf8(line)));
    }
}

void WindowDriver::click(const QString& name) {
    auto* button = window_ ? window_->findChild<QAbstractButton*>(name) : nullptr;
    if (button == nullptr) {
        report(QStringLiteral("no button %1").arg(name));
        return;
    }
    // As a person would: the button's page comes to the front first.
    for (QTabWidget* tabs : window_->findChildren<QTabWidget*>()) {
        for (int index = 0; index < tabs->count(); ++index) {
            if (tabs->widget(index)->isAncestorOf(button)) {
                tabs->setCurrentIndex(index);
            }
        }
    }
    if (!button->isEnabled()) {
        report(QStringLiteral("%1 is disabled").arg(name));
        return;
    }
    // Reported first: the click may wait in a box.
    report(QStringLiteral("clicking %1").arg(name));
    button->click();
}

void WindowDriver::answer(const QString& text) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box != nullptr) {
        for (QAbstractButton* button : box->buttons()) {
            if (shownText(button) == text) {
                report(QStringLiteral("answering %1").arg(text));
                button->click();
                return;
            }
        }
    }
    report(QStringLiteral("no box with %1").arg(text));
}

void WindowDriver::savePicture(const QString& path) {
    const bool saved = window_ && window_->grab().save(path, "PNG");
    report(saved ? QStringLiteral("saved %1").arg(path) : QStringLiteral("cannot save %1").arg(path));
}
