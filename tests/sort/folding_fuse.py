#!/usr/bin/env python3
# A case-insensitive volume for the transfer tests: a FUSE pass-through of BACKING at MOUNTPOINT in
# which every name is looked up by its case fold in NFC, as the Mac's volumes and FAT/exFAT drives
# do ("X/dd_01.wav" reaches "X/DD_01.wav", a new name keeps its first spelling). Runs in the
# foreground until unmounted.
#
#   folding_fuse.py BACKING MOUNTPOINT
import errno
import os
import sys
import unicodedata

try:
    from fuse import FUSE, FuseOSError, Operations
except ImportError:  # Debian's python3-fusepy names the module after the project
    from fusepy import FUSE, FuseOSError, Operations


def key(name):
    return unicodedata.normalize("NFC", unicodedata.normalize("NFC", name).casefold())


class Folding(Operations):
    def __init__(self, backing):
        self.backing = backing

    def real(self, path):
        """The backing path, each component spelled as its folder already spells it."""
        real = self.backing
        for part in [p for p in path.split("/") if p]:
            try:
                match = [n for n in os.listdir(real) if key(n) == key(part)]
            except OSError:
                match = []
            real = os.path.join(real, match[0] if match else part)
        return real

    def getattr(self, path, fh=None):
        st = os.lstat(self.real(path))
        return {k: getattr(st, k) for k in ("st_mode", "st_nlink", "st_size", "st_uid", "st_gid",
                                             "st_atime", "st_mtime", "st_ctime")}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        return os.readlink(self.real(path))

    def access(self, path, mode):
        if not os.access(self.real(path), mode):
            raise FuseOSError(errno.EACCES)

    def mkdir(self, path, mode):
        os.mkdir(self.real(path), mode)

    def rmdir(self, path):
        os.rmdir(self.real(path))

    def unlink(self, path):
        os.unlink(self.real(path))

    def symlink(self, target, source):
        os.symlink(source, self.real(target))

    def link(self, target, source):
        os.link(self.real(source), self.real(target))  # fails with EEXIST on a taken name

    def rename(self, old, new):
        os.rename(self.real(old), self.real(new))  # replaces a file of the same folded name

    def chmod(self, path, mode):
        os.chmod(self.real(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.real(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self.real(path), ns=None if times is None else tuple(int(t * 1e9) for t in times))

    def truncate(self, path, length, fh=None):
        os.truncate(self.real(path), length)

    def statfs(self, path):
        st = os.statvfs(self.real(path))
        return {k: getattr(st, k) for k in ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                                             "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

    def open(self, path, flags):
        return os.open(self.real(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        return os.pwrite(fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)

    def release(self, path, fh):
        os.close(fh)


if __name__ == "__main__":
    FUSE(Folding(sys.argv[1]), sys.argv[2], foreground=True, nothreads=True, allow_other=True)
