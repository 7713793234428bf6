/*
 * Puts a thin SQLite VFS in front of the default one. The constructor copies the default VFS,
 * swaps in its own open, delete and access, and registers the copy as the new default. A file
 * opened through it gets a small header in front of the real file's state, and a shared method
 * table passes its reads, writes and locks on to the real file. The checks look at the mode at the
 * moment of the call, so a test can change it while a store is open. Connections opened through
 * this object must be closed before it is destroyed, because their files point into it.
 */
#pragma once
// A disk that refuses: while a RefusingDisk lives it is SQLite's default file layer and passes everything
// to the real one, except what its mode refuses. Tests run as root, where permission bits refuse nothing,
// so this is how they meet a store the game may not open, a read-only disk and a full one.
#include <sqlite3.h>

#include <cstring>
#include <string_view>

namespace wb::test {

class RefusingDisk {
  public:
    enum class Mode {
        none,        // everything works
        unreadable,  // the store file cannot be opened at all (no permission)
        readOnly,    // every file opens read-only, nothing can be created or deleted
        full,        // every write fails: the disk is full
    };

    explicit RefusingDisk(Mode mode) {
        real_ = sqlite3_vfs_find(nullptr);
        // Starts from a full copy, so the functions not replaced below stay those of the real VFS.
        vfs_ = *real_;
        vfs_.zName = "wb-refusing-disk";
        // SQLite allocates this many bytes for each file, so it must cover our header plus the
        // real state. With 8-byte pointers the header takes 16 bytes and the real state starts at
        // byte 16.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.pAppData = this;
        vfs_.xOpen = &RefusingDisk::open;
        vfs_.xDelete = &RefusingDisk::remove;
        vfs_.xAccess = &RefusingDisk::access;
        // A zero iVersion marks the method table as not built yet; wrap() fills it on the first
        // successful open.
        methods_ = {};
        mode_ = mode;
        sqlite3_vfs_register(&vfs_, 1);
    }
    ~RefusingDisk() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    // Neither copy nor assignment: pAppData and the header of each open file hold this object's
    // address.
    RefusingDisk(const RefusingDisk&) = delete;
    RefusingDisk& operator=(const RefusingDisk&) = delete;

    // A switch to or from full also affects files that are already open, as xWrite asks each time.
    // The other modes act on open, delete and access, so a file opened read-only stays read-only
    // after a switch to none.
    void setMode(Mode mode) { mode_ = mode; }

  private:
    // Our file: the real file's state follows it in the same allocation.
    struct File {
        sqlite3_file base;
        RefusingDisk* disk;
        // Valid just for memory SQLite allocated with our szOsFile; a File standing alone has
        // nothing behind it.
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static RefusingDisk& of(sqlite3_vfs* vfs) { return *static_cast<RefusingDisk*>(vfs->pAppData); }
    static File& of(sqlite3_file* f) { return *reinterpret_cast<File*>(f); }
    static sqlite3_file* real(sqlite3_file* f) { return of(f).real(); }

    // Matches on the ending, so any folder may come before the name, while "settings.db-wal" does
    // not match. SQLite passes a null name for temporary files.
    static bool isStoreFile(const char* name) {
        if (!name) return false;
        std::string_view n(name);
        return n.size() >= 11 && n.substr(n.size() - 11) == "settings.db";
    }

    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        RefusingDisk& disk = of(vfs);
        File& f = of(file);
        // SQLite calls xClose after a failed open if pMethods is set, so it stays null until the
        // real open has succeeded.
        f.base.pMethods = nullptr;
        f.disk = &disk;
        if (disk.mode_ == Mode::unreadable && isStoreFile(name)) return SQLITE_CANTOPEN;
        if (disk.mode_ == Mode::readOnly && (flags & SQLITE_OPEN_READWRITE)) {
            int exists = 0;
            disk.real_->xAccess(disk.real_, name, SQLITE_ACCESS_EXISTS, &exists);
            if (!exists || !name) return SQLITE_CANTOPEN;
            // Hands the real VFS a plain read-only request. The flags it reports back through
            // outFlags then tell SQLite that the file cannot be written.
            flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
        }
        // The real function gets real_, not our vfs, because pAppData in our copy points to this
        // object.
        int rc = disk.real_->xOpen(disk.real_, name, f.real(), flags, outFlags);
        if (rc == SQLITE_OK) {
            disk.wrap(f.real()->pMethods);
            f.base.pMethods = &disk.methods_;
        }
        return rc;
    }

    static int remove(sqlite3_vfs* vfs, const char* name, int syncDir) {
        RefusingDisk& disk = of(vfs);
        if (disk.mode_ == Mode::readOnly) return SQLITE_IOERR_DELETE;
        return disk.real_->xDelete(disk.real_, name, syncDir);
    }

    static int access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
        RefusingDisk& disk = of(vfs);
        int rc = disk.real_->xAccess(disk.real_, name, flags, out);
        // Answers "not writable" after the real check; questions about existence keep the real
        // answer.
        if (disk.mode_ == Mode::readOnly && flags == SQLITE_ACCESS_READWRITE) *out = 0;
        return rc;
    }

    // The real file's methods, with writes refused on a full disk.
    void wrap(const sqlite3_io_methods* m) {
        // Built once and shared by all files of this disk. That works because each forwarder looks
        // up the methods of its own real file at call time.
        if (methods_.iVersion) return;
        realMethods_ = m;
        methods_ = *m;
        methods_.xClose = [](sqlite3_file* f) {
            sqlite3_file* r = real(f);
            int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
            f->pMethods = nullptr;
            return rc;
        };
        methods_.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 at) {
            return real(f)->pMethods->xRead(real(f), p, n, at);
        };
        methods_.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 at) {
            // The refusal covers xWrite alone: truncating, syncing and locking still reach the
            // real file.
            if (of(f).disk->mode_ == Mode::full) return SQLITE_FULL;
            return real(f)->pMethods->xWrite(real(f), p, n, at);
        };
        methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return real(f)->pMethods->xTruncate(real(f), size);
        };
        methods_.xSync = [](sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); };
        methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return real(f)->pMethods->xFileSize(real(f), size);
        };
        methods_.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        methods_.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return real(f)->pMethods->xCheckReservedLock(real(f), out);
        };
        methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return real(f)->pMethods->xFileControl(real(f), op, arg);
        };
        methods_.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
            return real(f)->pMethods->xDeviceCharacteristics(real(f));
        };
        methods_.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
            return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
        };
        methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
        };
        methods_.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
        methods_.xShmUnmap = [](sqlite3_file* f, int del) {
            return real(f)->pMethods->xShmUnmap(real(f), del);
        };
        methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            *out = nullptr;  // no memory mapping: every read goes through xRead
            (void)f, (void)at, (void)n;
            return SQLITE_OK;
        };
        // Nothing to release, since xFetch never hands out a page.
        methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            (void)f, (void)at, (void)p;
            return SQLITE_OK;
        };
    }

    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    const sqlite3_io_methods* realMethods_ = nullptr;
    Mode mode_ = Mode::none;
};

}  // namespace wb::test
