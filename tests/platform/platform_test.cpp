// Support folder, resource folder, ffmpeg lookup, reveal, full flush and regular-file opening.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "blocking_fifo.h"
#include "platform/full_flush.h"
#include "platform/regular_file.h"
#include "platform/resources.h"
#include "platform/reveal.h"
#include "platform/support_dir.h"
#include "temp_env.h"

namespace velmor {
namespace {

// Removes an environment variable for the lifetime of the object.
class ScopedUnset {
public:
    // The old value is read before the variable is removed. The name is kept as a pointer, so it
    // must outlive the object; string literals do.
    explicit ScopedUnset(const char* name) : name_(name), was_set_(qEnvironmentVariableIsSet(name)) {
        if (was_set_) old_ = qgetenv(name);
        qunsetenv(name);
    }
    ~ScopedUnset() {
        // A variable that was unset at the start is not touched here, so whatever set it in
        // between has to undo that itself.
        if (was_set_) qputenv(name_, old_);
    }

private:
    const char* name_;
    // Tells a variable that was set to an empty value from one that was not set; old_ is empty in
    // both cases.
    bool was_set_;
    QByteArray old_;
};

// Creates missing parent folders first. A failed ASSERT_TRUE leaves only this helper, not the
// calling test, and it requires the void return type. Empty perms keep the permissions the file
// was created with.
void write_file(const QString& path, const QByteArray& bytes, QFile::Permissions perms = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (perms) f.setPermissions(perms);
}

TEST(SupportDir, OverrideAndPlatformDefault) {
    {
        test::ScopedEnv env("VELMOR_SUPPORT_DIR", "/tmp/velmor-support-test");
        EXPECT_EQ(app_support_dir(), "/tmp/velmor-support-test");
    }
    // An empty override is treated as unset rather than as the current folder.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "unset");
        ScopedUnset unset("VELMOR_SUPPORT_DIR");
        // Declared after unset, so it is destroyed first and the original value is restored last.
        std::optional<test::ScopedEnv> blank;
        if (empty) blank.emplace("VELMOR_SUPPORT_DIR", "");
        EXPECT_EQ(app_support_dir(),
                  QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Velmor");
    }
}

TEST(ResourceDir, OverrideThenDevelopmentTree) {
    {
        // The test does not create this folder: the override is expected back as given, and
        // resource paths are joined onto it.
        test::ScopedEnv env("VELMOR_RESOURCES", "/opt/res");
        EXPECT_EQ(resource_dir(), "/opt/res");
        EXPECT_EQ(_resource_path("ffmpeg_bin", "ffmpeg"), "/opt/res/ffmpeg_bin/ffmpeg");
        EXPECT_EQ(_resource_path(QString("libdi.dylib")), "/opt/res/libdi.dylib");
    }
    // Any override from the surrounding environment would hide the development default checked
    // below.
    ScopedUnset unset("VELMOR_RESOURCES");
    // The test runs from the build tree, which is not a packaged layout.
    EXPECT_FALSE(is_packaged_build());
    EXPECT_EQ(resource_dir(), QStringLiteral(VELMOR_DEV_RESOURCES));
}

TEST(ResourceDir, PackagedLayouts) {
    QTemporaryDir tmp;
    const QString linux_root = tmp.filePath("usr");
    QDir().mkpath(linux_root + "/bin");
    QDir().mkpath(linux_root + "/share/velmor/resources");
    // This bin folder has no share/velmor/resources beside it, unlike the one under usr, so it
    // must not pass for an install.
    QDir().mkpath(tmp.filePath("build/bin"));

    struct Case {
        const char* name;
        QString exe;
        // No value means that the executable does not sit in a packaged layout.
        std::optional<QString> expected;
    };
    // The mac paths are not created by this test, so that case rests on the shape of the path,
    // while the Linux folders do exist on disk.
    const Case cases[] = {
        {"mac bundle", "/Applications/Velmor.app/Contents/MacOS/velmor",
         QString("/Applications/Velmor.app/Contents/Resources")},
        {"linux install", linux_root + "/bin/velmor", linux_root + "/share/velmor/resources"},
        {"build tree", tmp.filePath("build/bin/velmor"), std::nullopt},
        {"unknown executable", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detail::packaged_resource_dir(c.exe), c.expected);
    }
}

TEST(Ffmpeg, PathFirstInDevelopmentTreeBundledWhenPackaged) {
    QTemporaryDir tmp;
    const QString bin = tmp.filePath("bin");
    const QString empty = tmp.filePath("empty");
    QDir().mkpath(empty);
    // The execute bits matter, as a search along PATH accepts only executable files.
    write_file(bin + "/ffmpeg", "#!/bin/sh\n",
               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    test::ScopedEnv resources("VELMOR_RESOURCES", tmp.filePath("res").toUtf8());
    // No file is created here, so the bundled path is expected back even though nothing exists at
    // it.
    const QString bundled = tmp.filePath("res") + "/ffmpeg_bin/ffmpeg";

    struct Case {
        const char* name;
        QString path_env;
        bool packaged;
        QString expected;
    };
    const Case cases[] = {
        {"found on PATH", empty + ":" + bin, false, bin + "/ffmpeg"},
        {"not on PATH", empty, false, bundled},
        {"packaged ignores PATH", bin, true, bundled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole PATH, so an ffmpeg installed on the machine cannot be found by
        // accident.
        test::ScopedEnv path("PATH", c.path_env.toUtf8());
        EXPECT_EQ(detail::locate_ffmpeg(c.packaged), c.expected);
    }
    // The cached value follows the same rule for this (development) build.
    EXPECT_FALSE(FFMPEG().isEmpty());
}

TEST(FullFlush, FlushesAnOpenFileAndRefusesABadDescriptor) {
    QTemporaryDir tmp;
    const QByteArray path = tmp.filePath("f.bin").toLocal8Bit();
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "abc", 3), 3);
    EXPECT_TRUE(full_flush(fd));
    ::close(fd);
    // No open file ever has descriptor -1, so the flush must report failure through its result.
    EXPECT_FALSE(full_flush(-1));
}

#if defined(__linux__)
// A stand-in xdg-open records its arguments, one per line, so the test sees the exact argument
// vector: a path with blanks must arrive as one argument, and it must be the containing folder.
TEST(Reveal, OpensTheContainingFolderWithOneArgument) {
    QTemporaryDir tmp;
    const QString record = tmp.filePath("args.txt");
    // The script writes to a .tmp file and then renames it, so the record appears only once it is
    // complete and the wait below cannot read half of it. QString::arg replaces every %1 and
    // leaves the %s for printf alone.
    write_file(
        tmp.filePath("bin/xdg-open"),
        QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\nmv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::ScopedEnv path("PATH", (tmp.filePath("bin") + ":/usr/bin:/bin").toUtf8());

    // Blanks and both kinds of quotes would split or alter the argument if the path went through a
    // shell unquoted.
    const QString folder = tmp.filePath("My Session's \"Audio\" Files");
    ASSERT_TRUE(reveal_in_file_manager(folder + "/diagnostics.log"));

    // The script runs in another process, so its record may appear after the call returns; the
    // wait polls every 20 ms for up to 10 seconds.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired()) QThread::msleep(20);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "xdg-open was not started";
    // One argument gives exactly one line. A path split at its blanks would give several, and
    // passing the file itself would add its name.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), folder + "\n");
}
#endif

TEST(RegularFile, OnlyOrdinaryFilesOpenAndNothingBlocks) {
    QTemporaryDir dir;
    const std::string root = QFile::encodeName(dir.path()).toStdString();
    write_file(dir.filePath("take.wav"), "RIFF");
    // A name that is not valid UTF-8 is still a name the system knows.
    const std::string latin1 = root + "/Sc\xe8ne.wav";
    {
        // Created with the system call because the lone byte E8 is not valid UTF-8 and would not
        // survive conversion to a QString.
        const int fd = ::open(latin1.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    test::make_fifo(dir.filePath("pipe.wav"));

    struct Case {
        const char* what;
        std::string path;
        int flags;
        FileKind kind;
        bool opens;
        std::string reason;
    };
    // For the embedded NUL, "/take.wav" is 9 bytes, and the NUL and the x make 11; the explicit
    // length keeps them. Cut at the NUL, the path would name the existing take.wav and open it, so
    // the expected result is a missing file.
    const Case cases[] = {
        {"regular file", root + "/take.wav", O_RDONLY, FileKind::Regular, true, ""},
        {"name that is not UTF-8", latin1, O_RDONLY, FileKind::Regular, true, ""},
        {"missing", root + "/gone.wav", O_RDONLY, FileKind::Missing, false, "no such file"},
        {"embedded NUL", root + std::string("/take.wav\0x", 11), O_RDONLY, FileKind::Missing, false,
         "no such file"},
        {"folder", root + "/folder", O_RDONLY, FileKind::Directory, false, "is a folder, not a file"},
        {"pipe for reading", root + "/pipe.wav", O_RDONLY, FileKind::Other, false,
         "is not a regular file (a named pipe, device or socket)"},
        {"pipe for appending", root + "/pipe.wav", O_WRONLY | O_APPEND | O_CREAT, FileKind::Other, false,
         "is not a regular file (a named pipe, device or socket)"},
        {"device", "/dev/zero", O_RDONLY, FileKind::Other, false,
         "is not a regular file (a named pipe, device or socket)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives outside the lambda so that the result is still there once the timed call has
        // finished.
        OpenedFile opened;
        // Opening a pipe without the non-blocking flag waits for the other end for ever.
        ASSERT_TRUE(test::finishes_within(dir.filePath("pipe.wav"), std::chrono::seconds(5),
                                          [&] { opened = open_regular_file(c.path, c.flags); }));
        EXPECT_EQ(opened.ok(), c.opens);
        // The kind is checked for refused paths too, as it is what tells a missing file from a
        // folder or a pipe.
        EXPECT_EQ(opened.kind, c.kind);
        EXPECT_EQ(opened.reason(), c.reason);
        if (opened.ok()) {
            // Handed back in blocking mode, closed on exec.
            EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(opened.fd, F_GETFD) & FD_CLOEXEC, 0);
            ::close(opened.fd);
        }
    }

    // The QFile form: a pipe is refused for writing too, and the file stays closed.
    QFile pipe(dir.filePath("pipe.wav"));
    std::string error;
    // Starts as true so that the check below passes only if the call really returned false.
    bool opened = true;
    ASSERT_TRUE(test::finishes_within(dir.filePath("pipe.wav"), std::chrono::seconds(5), [&] {
        opened = open_regular_file(pipe, QIODevice::WriteOnly | QIODevice::Append, &error);
    }));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(pipe.isOpen());
    EXPECT_EQ(error, "is not a regular file (a named pipe, device or socket)");

    QFile fresh(dir.filePath("new.json"));
    // A missing file is no refusal when the mode creates it, unlike the read-only case above.
    ASSERT_TRUE(open_regular_file(fresh, QIODevice::WriteOnly, &error)) << error;
    EXPECT_EQ(fresh.write("{}"), 2);
    fresh.close();
    // Closing first writes out the buffered bytes, so a separate QFile sees the full size on disk.
    EXPECT_EQ(QFile(dir.filePath("new.json")).size(), 2);
}

}  // namespace
}  // namespace velmor
