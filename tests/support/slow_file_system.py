#!/usr/bin/python3
"""A read-only file system as slow as a distant share, for tests of stopping.

Usage: slow_file_system.py MOUNTPOINT LOG SETTINGS_JSON

SETTINGS_JSON holds:
  folders          {"/path": {"count": N, "size": BYTES}, ...}: each folder
                   holds N files t000000.dds ... of BYTES bytes each
  lookup_seconds   time taken by every look-up of a name (getattr)
  slow_after_listing
                   look-ups are fast until a listing of a folder has ended
                   (the look-ups of a later pass are slow, the listing's not)
  read_seconds_per_128k
                   time taken by reads, in proportion to their size; one
                   read at a time

Every operation is appended to LOG as it starts ("getattr PATH",
"readdir PATH", "releasedir PATH", "read PATH OFFSET SIZE"), so that a test
knows what the program is doing. The file system stays in the foreground
until it is unmounted. Content: each file's byte at offset i is i % 251.
"""

import errno
import json
import os
import stat
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


def content(offset, size):
    # Bytes i % 251 from `offset`: a pattern that is not all zeros, so a
    # digest shows a wrong offset.
    start = offset % 251
    period = bytes(range(251))
    repeated = period[start:] + period * (size // 251 + 2)
    return repeated[:size]


class SlowFileSystem(Operations):
    use_ns = True

    def __init__(self, log_path, settings):
        self.folders = settings["folders"]
        self.lookup_seconds = settings.get("lookup_seconds", 0.0)
        self.slow_after_listing = settings.get("slow_after_listing", False)
        self.read_seconds_per_byte = settings.get("read_seconds_per_128k", 0.0) / (128 << 10)
        self.listing_ended = False
        self.log = open(log_path, "a", buffering=1)
        self.lock = threading.Lock()
        self.read_lock = threading.Lock()
        self.now = time.time_ns()

    def note(self, line):
        with self.lock:
            self.log.write(line + "\n")

    def look_up_slowly(self):
        if self.slow_after_listing and not self.listing_ended:
            return
        time.sleep(self.lookup_seconds)

    def folder_attributes(self):
        return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2, "st_size": 0,
                "st_mtime": self.now, "st_ctime": self.now, "st_atime": self.now}

    def file_size(self, path):
        folder, name = os.path.split(path)
        spec = self.folders.get(folder)
        if spec is None or not name.startswith("t") or not name.endswith(".dds"):
            return None
        try:
            number = int(name[1:-4])
        except ValueError:
            return None
        if number < 0 or number >= spec["count"] or name != "t%06d.dds" % number:
            return None
        return spec["size"]

    def is_folder(self, path):
        if path == "/" or path in self.folders:
            return True
        prefix = path.rstrip("/") + "/"
        return any(folder.startswith(prefix) for folder in self.folders)

    def getattr(self, path, fh=None):
        self.note("getattr " + path)
        self.look_up_slowly()
        if self.is_folder(path):
            return self.folder_attributes()
        size = self.file_size(path)
        if size is None:
            raise FuseOSError(errno.ENOENT)
        return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1, "st_size": size,
                "st_mtime": self.now, "st_ctime": self.now, "st_atime": self.now}

    def readdir(self, path, fh):
        self.note("readdir " + path)
        names = [".", ".."]
        prefix = "/" if path == "/" else path + "/"
        for folder in self.folders:
            if folder.startswith(prefix) and "/" not in folder[len(prefix):]:
                names.append(folder[len(prefix):])
        spec = self.folders.get(path)
        if spec is not None:
            names += ["t%06d.dds" % i for i in range(spec["count"])]
        return names

    def releasedir(self, path, fh):
        self.note("releasedir " + path)
        self.listing_ended = True
        return 0

    def open(self, path, flags):
        if self.file_size(path) is None:
            raise FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        self.note("read %s %d %d" % (path, offset, size))
        length = self.file_size(path)
        if length is None:
            raise FuseOSError(errno.ENOENT)
        size = max(0, min(size, length - offset))
        # One read at a time, as over one link: the share's bandwidth is
        # shared by all requests in flight.
        with self.read_lock:
            time.sleep(size * self.read_seconds_per_byte)
        return content(offset, size)

    def statfs(self, path):
        return {"f_bsize": 4096, "f_frsize": 4096, "f_blocks": 1 << 20, "f_bfree": 0,
                "f_bavail": 0, "f_files": 1 << 20, "f_ffree": 0, "f_namemax": 255}


def main():
    mountpoint, log_path, settings = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
    # No caching of names or attributes: every look-up reaches the file
    # system, as on a share whose server must be asked.
    FUSE(SlowFileSystem(log_path, settings), mountpoint, foreground=True, ro=True,
         attr_timeout=0, entry_timeout=0, negative_timeout=0, fsname="slowfs")


if __name__ == "__main__":
    main()
