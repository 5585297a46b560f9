// The single-instance lock across processes: held by a live process it cannot be taken; the
// moment that process is killed it can, although its lock file stays behind; a program the
// holder started does not keep it.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace velmor {
namespace {

// A child process that takes the lock in `folder`, optionally starts `sleep` (which inherits
// whatever descriptors are not close-on-exec), reports through a pipe and waits to be killed.
struct Holder {
    pid_t pid = -1;
    pid_t started = -1;  // the program the holder started, or -1
    char state = '?';    // 'H' held, 'E' held elsewhere, 'F' failed

    Holder(const QString& folder, bool start_program) {
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            InstanceLock lock(folder);
            const char s = lock.state() == InstanceLock::State::Held            ? 'H'
                           : lock.state() == InstanceLock::State::HeldElsewhere ? 'E'
                                                                                : 'F';
            pid_t child = -1;
            if (start_program) {
                // Until its exec, a forked child shares every descriptor; the exec closes this
                // pipe's close-on-exec end, so end-of-file on it means the program runs.
                int exec_fds[2];
                if (::pipe2(exec_fds, O_CLOEXEC) != 0) std::_Exit(1);
                child = ::fork();
                if (child == 0) {
                    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
                    std::_Exit(127);
                }
                ::close(exec_fds[1]);
                char byte;
                while (::read(exec_fds[0], &byte, 1) > 0) {
                }
            }
            if (::write(pipe_fds[1], &s, 1) != 1 ||
                ::write(pipe_fds[1], &child, sizeof child) != sizeof child)
                std::_Exit(1);
            for (;;) ::pause();
        }
        ::close(pipe_fds[1]);
        if (::read(pipe_fds[0], &state, 1) != 1 ||
            ::read(pipe_fds[0], &started, sizeof started) != sizeof started)
            state = '?';
        ::close(pipe_fds[0]);
    }

    void kill_hard() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
};

TEST(InstanceLock, HeldByALiveProcessFreeOnceItIsKilled) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("Velmor");  // created by the lock

    Holder holder(folder, /*start_program=*/false);
    ASSERT_EQ(holder.state, 'H');
    EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::HeldElsewhere);

    holder.kill_hard();
    // The killed holder's lock file is still there; the lock on it went with the process.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(InstanceLock::FILE_NAME)));
    {
        const InstanceLock lock(folder);
        EXPECT_EQ(lock.state(), InstanceLock::State::Held);
        // Even a second attempt in the same process finds it held.
        EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::HeldElsewhere);
    }
    EXPECT_EQ(InstanceLock(folder).state(), InstanceLock::State::Held);
}

TEST(InstanceLock, AProgramTheHolderStartedDoesNotKeepIt) {
    QTemporaryDir tmp;
    Holder holder(tmp.path(), /*start_program=*/true);
    ASSERT_EQ(holder.state, 'H');
    ASSERT_GT(holder.started, 0);
    holder.kill_hard();
    EXPECT_EQ(::kill(holder.started, 0), 0) << "the started program is still running";
    EXPECT_EQ(InstanceLock(tmp.path()).state(), InstanceLock::State::Held);
    ::kill(holder.started, SIGKILL);
}

TEST(InstanceLock, FailsWithTheReasonWhenTheFileCannotBeOpened) {
    QTemporaryDir tmp;
    // A folder where the lock file should be.
    ASSERT_TRUE(QDir(tmp.path()).mkdir(InstanceLock::FILE_NAME));
    const InstanceLock lock(tmp.path());
    EXPECT_EQ(lock.state(), InstanceLock::State::Failed);
    EXPECT_NE(lock.error().find(InstanceLock::FILE_NAME), std::string::npos) << lock.error();
    EXPECT_NE(lock.error().find("is a folder"), std::string::npos) << lock.error();
}

}  // namespace
}  // namespace velmor
