// The single-instance lock: flock on the lock file in the support folder.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/regular_file.h"

namespace velmor {

InstanceLock::InstanceLock(const QString& folder) {
    const QString path = QDir(folder).filePath(QLatin1String(FILE_NAME));
    const std::string shown = QDir::toNativeSeparators(path).toStdString();
    // mkpath also succeeds when the folder already exists, so this branch means a real failure.
    if (!QDir().mkpath(folder)) {
        error_ = "Could not create the folder " + QDir::toNativeSeparators(folder).toStdString();
        return;
    }
    // Without O_EXCL a file left by an earlier run opens normally; the flock, not the file's
    // existence, marks a running instance.
    const OpenedFile opened = open_regular_file(path, O_RDWR | O_CREAT, 0644);
    if (!opened.ok()) {
        error_ = "Could not open " + shown + ": " + opened.reason();
        return;
    }
    fd_ = opened.fd;
    int result = 0;
    do {
        // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting for
        // its holder to quit.
        result = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        state_ = State::Held;
        return;
    }
    // Saved first because close() may overwrite errno, which the branches below depend on.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    // An expected outcome, so it is reported through state_ and error_ is left alone.
    if (error == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
        return;
    }
    error_ = "Could not lock " + shown + ": " + std::generic_category().message(error);
}

InstanceLock::~InstanceLock() {
    // Closing the last descriptor of the open file releases the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velmor
