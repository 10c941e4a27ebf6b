/*
 * Wraps the system's default SQLite VFS so that each counted file operation first calls Fault(),
 * which bumps a counter and decides from one file-wide State whether to return an I/O error
 * instead of forwarding to the real VFS. Each open file is a FaultFile whose real file sits in the
 * bytes right after it, and every method forwards through Real(). The FaultVfs constructor resets
 * State and registers the wrapper as default, the destructor puts the real VFS back, and Count,
 * FailAt and FailAfterCommit rearm the counter and mode between steps of a test. The state is
 * shared by every connection and every FaultVfs object.
 */
#include "support/fault_vfs.h"

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

// Off only counts; AtCount fails the operation whose count equals failAt; AfterCommit waits until
// Delete sees a journal removed, then switches to Failing; Failing fails the next operation.
enum class Mode { Off, AtCount, AfterCommit, Failing };

// With persistent, a fault moves the mode to Failing instead of Off; operations and faults are the
// counters read back by Operations() and Faults().
struct State {
  sqlite3_vfs* real = nullptr;
  Mode mode = Mode::Off;
  bool persistent = false;
  long operations = 0;
  long failAt = 0;
  long faults = 0;
  bool shortReads = false;
} g;

// Counts one operation; true when it is to fail.
bool Fault() {
  // The count is bumped before the check, so FailAt(1, …) fails the very first operation after the
  // call.
  ++g.operations;
  bool fail = false;
  if (g.mode == Mode::AtCount && g.operations == g.failAt) {
    fail = true;
  } else if (g.mode == Mode::Failing) {
    fail = true;
  }
  if (fail) {
    ++g.faults;
    // A single fault disarms itself; with persistent every later operation fails too, e.g.
    // FailAt(3, true): operations 1 and 2 pass, 3, 4, 5… fail.
    g.mode = g.persistent ? Mode::Failing : Mode::Off;
  }
  return fail;
}

// base comes first so the sqlite3_file* SQLite hands back can be cast to FaultFile.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<FaultFile*>(f)->real; }

// Close is not counted, so a file opened before a fault can always be closed.
int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
  if (!Fault()) {
    return Real(f)->pMethods->xRead(Real(f), buf, n, at);
  }
  if (g.shortReads) {
    std::memset(buf, 0, static_cast<size_t>(n));  // what SQLite's own VFS leaves of a short read
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_IOERR_READ;
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return Fault() ? SQLITE_IOERR_WRITE : Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Fault() ? SQLITE_IOERR_TRUNCATE : Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Fault() ? SQLITE_IOERR_FSYNC : Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Fault() ? SQLITE_IOERR_FSTAT : Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Fault() ? SQLITE_IOERR_LOCK : Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) {
  return Fault() ? SQLITE_IOERR_UNLOCK : Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Fault() ? SQLITE_IOERR_CHECKRESERVEDLOCK : Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
// The shared-memory calls of a WAL file: mapping its pages and taking its locks count, and fail.
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Fault() ? SQLITE_IOERR_SHMMAP : Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
// A failed unlock of shared memory still unlocks (as fcntl does): SQLite does not try it again,
// and a lock left held for ever would stop every later reader, which no disk fault does.
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  if ((flags & SQLITE_SHM_UNLOCK) != 0) {
    // The real unlock runs before Fault() decides, so the lock is released even when an error is
    // reported.
    const int rc = Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
    return Fault() ? SQLITE_IOERR_SHMLOCK : rc;
  }
  return Fault() ? SQLITE_IOERR_SHMLOCK : Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
// The barrier, unmap, file-control, sector-size and device calls are forwarded without being
// counted, so they never fail.
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// Version 2: shared memory for WAL files, no memory mapping (every read is a call).
const sqlite3_io_methods kMethods = {2,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     nullptr,
                                     nullptr};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  auto* file = reinterpret_cast<FaultFile*>(f);
  // pMethods stays null until the real open succeeds, which tells SQLite there is no file to close
  // after a failed open.
  file->base.pMethods = nullptr;
  // SQLite allocates szOsFile bytes per file (set in the constructor), so the real VFS's file fits
  // just past this FaultFile.
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  if (Fault()) {
    return SQLITE_CANTOPEN;
  }
  const int rc = g.real->xOpen(g.real, name, file->real, flags, outFlags);
  if (rc == SQLITE_OK) {
    file->base.pMethods = &kMethods;
  }
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  if (Fault()) {
    return SQLITE_IOERR_DELETE;
  }
  const int rc = g.real->xDelete(g.real, name, syncDir);
  const size_t n = std::strlen(name);
  // Only a name longer than 8 characters ending in "-journal" counts, e.g. "t.db-journal", whose
  // deletion ends a commit in rollback-journal mode.
  if (rc == SQLITE_OK && g.mode == Mode::AfterCommit && n > 8 && std::strcmp(name + n - 8, "-journal") == 0) {
    g.mode = Mode::Failing;  // the next operation fails, and with `persistent` the later ones
  }
  return rc;
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return Fault() ? SQLITE_IOERR_ACCESS : g.real->xAccess(g.real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g.real->xFullPathname(g.real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return g.real->xDlOpen(g.real, name); }
void DlError(sqlite3_vfs*, int n, char* out) { g.real->xDlError(g.real, n, out); }
void (*DlSym(sqlite3_vfs*, void* lib, const char* sym))(void) { return g.real->xDlSym(g.real, lib, sym); }
void DlClose(sqlite3_vfs*, void* lib) { g.real->xDlClose(g.real, lib); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g.real->xRandomness(g.real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g.real->xSleep(g.real, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return g.real->xCurrentTime(g.real, t); }
int GetLastError(sqlite3_vfs*, int n, char* out) { return g.real->xGetLastError(g.real, n, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g.real->xCurrentTimeInt64(g.real, t); }

sqlite3_vfs vfs{};

}  // namespace

FaultVfs::FaultVfs() {
  sqlite3_initialize();
  // Starting from a fresh State drops counts and modes left by an earlier FaultVfs.
  g = State{};
  // A null name asks SQLite for the current default VFS, which becomes the one every call forwards
  // to.
  g.real = sqlite3_vfs_find(nullptr);
  if (g.real == nullptr) {
    throw std::runtime_error("no default SQLite VFS");
  }
  vfs = sqlite3_vfs{};
  vfs.iVersion = 2;
  // Room for the wrapper plus the real VFS's own file structure, laid out one after the other.
  vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g.real->szOsFile;
  vfs.mxPathname = g.real->mxPathname;
  vfs.zName = "almazi-fault";
  vfs.xOpen = Open;
  vfs.xDelete = Delete;
  vfs.xAccess = Access;
  vfs.xFullPathname = FullPathname;
  vfs.xDlOpen = DlOpen;
  vfs.xDlError = DlError;
  vfs.xDlSym = DlSym;
  vfs.xDlClose = DlClose;
  vfs.xRandomness = Randomness;
  vfs.xSleep = Sleep;
  vfs.xCurrentTime = CurrentTime;
  vfs.xGetLastError = GetLastError;
  vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  // The 1 makes this VFS the default for connections opened from now on.
  sqlite3_vfs_register(&vfs, 1);
}

FaultVfs::~FaultVfs() {
  sqlite3_vfs_unregister(&vfs);
  // Registering the real VFS again with 1 makes it the default once more.
  sqlite3_vfs_register(g.real, 1);
}

void FaultVfs::Count() {
  // Disarms and zeroes both counters but leaves persistent and shortReads as they were.
  g.mode = Mode::Off;
  g.operations = g.faults = 0;
}

// Count() first, so n is counted from this call and earlier operations do not use it up.
void FaultVfs::FailAt(long n, bool persistent) {
  Count();
  g.mode = Mode::AtCount;
  g.failAt = n;
  g.persistent = persistent;
}

void FaultVfs::FailAfterCommit(bool persistent) {
  Count();
  g.mode = Mode::AfterCommit;
  g.persistent = persistent;
}

// Only the mode changes: operations and faults keep counting from where they were.
void FaultVfs::Off() { g.mode = Mode::Off; }

void FaultVfs::ShortReads(bool on) { g.shortReads = on; }

long FaultVfs::Operations() const { return g.operations; }
long FaultVfs::Faults() const { return g.faults; }

}  // namespace testing_support
