// Folder walks on a real file system: order, hidden names, links to folders, the depth limit and
// folders that cannot be listed.
#include "velmor/sort/folder_walk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "temp_env.h"

using namespace velmor;

namespace {

// QFile does not create missing parent folders, so they are made first. A failed ASSERT_TRUE only
// returns from this helper; the calling test carries on.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Entries are joined in listing order without sorting, so comparing the text checks the order of
// the walk as well as its contents.
std::string render(const FolderListing& listing) {
    std::string text;
    for (const WalkEntry& e : listing.entries) text += (e.folder ? "D " : "F ") + e.relative + "\n";
    return text;
}

}  // namespace

TEST(FolderWalk, OrderHiddenNamesAndLinks) {
    velmor::test::TempSupportDir support;  // the depth line goes to a throw-away log
    QTemporaryDir dir;
    const QString root = dir.path();
    touch(root + "/b/x.wav");
    touch(root + "/a/B/y.wav");
    touch(root + "/a/a.wav");
    touch(root + "/top.wav");
    touch(root + "/.hidden/z.wav");
    touch(root + "/a/.DS_Store");
    // This link points back at its own ancestor, so a walk that followed it would list the tree
    // again inside itself. Neither folder link appears in the expected text, while the file link
    // b/link.wav does, as a plain file.
    std::filesystem::create_directory_symlink(root.toStdString(), (root + "/a/loop").toStdString());
    std::filesystem::create_directory_symlink("/", (root + "/outside").toStdString());
    std::filesystem::create_symlink((root + "/top.wav").toStdString(), (root + "/b/link.wav").toStdString());

    // Each folder is followed directly by its contents. a/B comes before a/a.wav, which an order
    // by name alone that ignored case would reverse.
    EXPECT_EQ(render(walk_folder(root.toStdString(), true)),
              "D a\nD a/B\nF a/B/y.wav\nF a/a.wav\nD b\nF b/link.wav\nF b/x.wav\nF top.wav\n");
    EXPECT_EQ(render(walk_folder(root.toStdString(), false)), "D a\nD a/B\nD b\n");
    // A missing root, or one that is a file, gives an empty listing.
    EXPECT_EQ(render(walk_folder((root + "/missing").toStdString(), true)), "");
    EXPECT_EQ(render(walk_folder((root + "/top.wav").toStdString(), true)), "");
}

TEST(FolderWalk, StopsAtTheDepthLimit) {
    velmor::test::TempSupportDir support;
    QTemporaryDir dir;
    QString deep = dir.path();
    for (int i = 0; i < 6; ++i) deep += "/d" + QString::number(i);
    touch(deep + "/f.wav");
    // With limit 3, d0/d1/d2 is still listed but nothing below it, and depth_limited reports the
    // cut. The default limit takes in all six levels.
    const FolderListing listing = walk_folder(dir.path().toStdString(), true, 3);
    EXPECT_TRUE(listing.depth_limited);
    EXPECT_EQ(render(listing), "D d0\nD d0/d1\nD d0/d1/d2\n");
    EXPECT_FALSE(walk_folder(dir.path().toStdString(), true).depth_limited);
}

TEST(FolderWalk, UnlistableFolderIsLeftOut) {
    if (geteuid() == 0) GTEST_SKIP() << "root may list any folder";
    QTemporaryDir dir;
    touch(dir.path() + "/open/a.wav");
    touch(dir.path() + "/shut/b.wav");
    // Without read permission the folder cannot be listed, and its own entry is then expected to
    // be absent too, not just b.wav.
    QFile::setPermissions(dir.path() + "/shut", QFileDevice::WriteOwner);
    EXPECT_EQ(render(walk_folder(dir.path().toStdString(), true)), "D open\nF open/a.wav\n");
    // QTemporaryDir can delete b.wav at the end only if its folder is accessible again. The check
    // above is an EXPECT, so this runs even when it fails.
    QFile::setPermissions(dir.path() + "/shut",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
