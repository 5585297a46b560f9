// A FIFO where the program expects a regular file, and a bounded wait for code that must not
// block on one: a regression fails its test instead of hanging the whole suite.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <chrono>
#include <csignal>
#include <future>
#include <stdexcept>

namespace velmor::test {

// Creates a FIFO at `path`; throws when it cannot.
inline void make_fifo(const QString& path) {
    if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
        throw std::runtime_error("cannot make a FIFO at " + path.toStdString());
}

inline bool is_fifo(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// Runs `work` on a thread of its own and waits up to `limit` for it. True when it finished in
// time. Otherwise the FIFO is opened from the other end (read and write, which never blocks) and
// closed again, over and over, which releases each open, read or write blocked on it, until
// `work` ends; then returns false.
template <typename Work>
bool finishes_within(const QString& fifo, std::chrono::milliseconds limit, Work work) {
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    // A writer let in just before the other end closes again would get SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const QByteArray name = QFile::encodeName(fifo);
    do {
        const int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        done.wait_for(std::chrono::milliseconds(200));
        if (fd >= 0) ::close(fd);
    } while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready);
    return false;
}

}  // namespace velmor::test
