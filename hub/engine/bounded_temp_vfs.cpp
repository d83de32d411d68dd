/*
 * The bounded temporary storage VFS.  Files other than temporary ones are
 * the default VFS's own, opened in the space SQLite gives this VFS's files:
 * their methods are the default ones and cost nothing more.  A temporary
 * file is a header of ours followed by the default VFS's file.
 */
#include "bounded_temp_vfs.h"

#include "sqlite_handles.h"
#include "store_layout.h"

namespace monhub {

namespace {

// What SQLite opens for sorts, the temporary schema, transient tables
// (DISTINCT, materialised views and subqueries) and their journals; a file
// without a name is temporary whatever its flags.
constexpr int kTemporaryFiles = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                                SQLITE_OPEN_SUBJOURNAL | SQLITE_OPEN_TRANSIENT_DB;

// SQLite looks a VFS up by its name, so each object needs one of its own. The atomic counter gives
// different numbers to threads that ask at the same time: "monhub-temp-0", then "monhub-temp-1".
std::string nextVfsName() {
  static std::atomic<unsigned long> count{0};
  return "monhub-temp-" + std::to_string(count.fetch_add(1));
}

} // namespace

// Adds bytes only if the total stays within limit_, without a lock. When another thread changed
// used_ in between, the exchange fails and loads the new value into used, and the limit is checked
// again with it. With a limit of 100 and 80 used, 20 more are granted and 21 refused.
bool TempStorageBudget::take(std::int64_t bytes) {
  std::int64_t used = used_.load(std::memory_order_relaxed);
  do {
    if (used + bytes > limit_)
      return false;
  } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
  return true;
}

// SQLite hands the methods a sqlite3_file pointer that of() casts back, so base must stay the
// first member. The default VFS's file lies directly behind this struct, where real() finds it;
// the constructor's szOsFile reserves the room for both.
struct BoundedTempStorage::TempFile {
  sqlite3_file base;
  BoundedTempStorage *owner;
  sqlite3_int64 extent; // the bytes the file holds, as far as it was written
  sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }

  static TempFile *of(sqlite3_file *file) { return reinterpret_cast<TempFile *>(file); }
  static sqlite3_file *realOf(sqlite3_file *file) { return of(file)->real(); }

  // SQLITE_OK, or the code that fails the read or write because the
  // statement must stop.
  int checkStatement() {
    if (!owner->guard_->mustStop())
      return SQLITE_OK;
    // Noted in the owner, so that the stop can be told from other failures of the statement.
    owner->stoppedIo_ = true;
    return SQLITE_INTERRUPT;
  }

  // Counts the file as holding end bytes; false when a bound refuses.
  bool growTo(sqlite3_int64 end) {
    // Only growth is charged: a write inside the extent costs nothing. At an extent of 4096, a
    // write ending at 12288 takes 8192 bytes, any gap before it included.
    if (end <= extent)
      return true;
    if (!owner->take(end - extent))
      return false;
    extent = end;
    return true;
  }

  // The extent is given back whatever xClose returns, because the file is finished either way;
  // setting it to 0 keeps it from being given back twice.
  static int close(sqlite3_file *file) {
    TempFile *self = of(file);
    int rc = self->real()->pMethods->xClose(self->real());
    self->owner->giveBack(self->extent);
    self->extent = 0;
    return rc;
  }
  static int read(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
    TempFile *self = of(file);
    int rc = self->checkStatement();
    return rc != SQLITE_OK ? rc
                           : self->real()->pMethods->xRead(self->real(), buffer, amount, offset);
  }
  static int write(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
    TempFile *self = of(file);
    int rc = self->checkStatement();
    if (rc != SQLITE_OK)
      return rc;
    // The space is taken before the write, so that a refused write never reaches the disk. If the
    // write itself fails, shrinkTo returns just what this call took.
    const sqlite3_int64 before = self->extent;
    if (!self->growTo(offset + amount))
      return SQLITE_FULL;
    rc = self->real()->pMethods->xWrite(self->real(), buffer, amount, offset);
    if (rc != SQLITE_OK)
      self->shrinkTo(before);
    return rc;
  }
  // Does nothing for a size at or above the extent, so a truncation never adds to the count.
  void shrinkTo(sqlite3_int64 size) {
    if (size < extent) {
      owner->giveBack(extent - size);
      extent = size;
    }
  }
  static int truncate(sqlite3_file *file, sqlite3_int64 size) {
    TempFile *self = of(file);
    int rc = self->real()->pMethods->xTruncate(self->real(), size);
    // A failed truncation leaves the bytes on disk, so they stay counted.
    if (rc == SQLITE_OK)
      self->shrinkTo(size);
    return rc;
  }
  static int sync(sqlite3_file *file, int flags) {
    return realOf(file)->pMethods->xSync(realOf(file), flags);
  }
  static int fileSize(sqlite3_file *file, sqlite3_int64 *size) {
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
  }
  static int lock(sqlite3_file *file, int level) {
    return realOf(file)->pMethods->xLock(realOf(file), level);
  }
  static int unlock(sqlite3_file *file, int level) {
    return realOf(file)->pMethods->xUnlock(realOf(file), level);
  }
  static int checkReservedLock(sqlite3_file *file, int *out) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), out);
  }
  // A size hint makes the default VFS extend the file without a write.
  static int fileControl(sqlite3_file *file, int op, void *arg) {
    TempFile *self = of(file);
    // For this operation arg points to the expected file size. It is charged like a write up to
    // that size, and a refusal keeps the hint from the default VFS.
    if (op == SQLITE_FCNTL_SIZE_HINT && !self->growTo(*static_cast<sqlite3_int64 *>(arg)))
      return SQLITE_FULL;
    return self->real()->pMethods->xFileControl(self->real(), op, arg);
  }
  static int sectorSize(sqlite3_file *file) {
    return realOf(file)->pMethods->xSectorSize(realOf(file));
  }
  static int deviceCharacteristics(sqlite3_file *file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
  }

  // Version 1: no shared memory (temporary files have none) and no memory
  // mapping, so that the sorter reads through read().
  static constexpr sqlite3_io_methods kMethods = {
      1,
      &close,
      &read,
      &write,
      &truncate,
      &sync,
      &fileSize,
      &lock,
      &unlock,
      &checkReservedLock,
      &fileControl,
      &sectorSize,
      &deviceCharacteristics,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
};

// open takes the address of kMethods, which before C++17 requires this definition outside the
// class; since then the member is inline and the line is merely allowed.
constexpr sqlite3_io_methods BoundedTempStorage::TempFile::kMethods;

// The VFS's methods: open, and everything else passed to the default VFS.
struct BoundedTempStorage::Vfs {
  static BoundedTempStorage *owner(sqlite3_vfs *vfs) {
    return static_cast<BoundedTempStorage *>(vfs->pAppData);
  }
  // The default VFS's methods must be given its own sqlite3_vfs, not ours, since they may read
  // their own data from it.
  static sqlite3_vfs *base(sqlite3_vfs *vfs) { return owner(vfs)->base_; }

  static int open(sqlite3_vfs *vfs, const char *name, sqlite3_file *file, int flags,
                  int *outFlags) {
    sqlite3_vfs *real = base(vfs);
    // Files opened here get the default VFS's methods directly, so neither the budget nor the
    // guard sees their reads and writes.
    if (name != nullptr && (flags & kTemporaryFiles) == 0)
      return real->xOpen(real, name, file, flags, outFlags);
    TempFile *temp = TempFile::of(file);
    // SQLite may call xClose after a failed open if pMethods is set. It stays null until the real
    // file is open, so close never runs on a half-made file.
    temp->base.pMethods = nullptr;
    temp->owner = owner(vfs);
    temp->extent = 0;
    temp->real()->pMethods = nullptr;
    int rc = real->xOpen(real, name, temp->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
      // The same rule applies to the inner file: if the default VFS set its methods despite
      // failing, it expects a close, and SQLite cannot reach that file itself.
      if (temp->real()->pMethods != nullptr)
        temp->real()->pMethods->xClose(temp->real());
      return rc;
    }
    temp->base.pMethods = &TempFile::kMethods;
    return SQLITE_OK;
  }
  static int remove(sqlite3_vfs *vfs, const char *name, int syncDir) {
    return base(vfs)->xDelete(base(vfs), name, syncDir);
  }
  static int access(sqlite3_vfs *vfs, const char *name, int flags, int *out) {
    return base(vfs)->xAccess(base(vfs), name, flags, out);
  }
  static int fullPathname(sqlite3_vfs *vfs, const char *name, int size, char *out) {
    return base(vfs)->xFullPathname(base(vfs), name, size, out);
  }
  static void *dlOpen(sqlite3_vfs *vfs, const char *name) {
    return base(vfs)->xDlOpen(base(vfs), name);
  }
  static void dlError(sqlite3_vfs *vfs, int size, char *out) {
    base(vfs)->xDlError(base(vfs), size, out);
  }
  // Declares a function that returns a pointer to a function, as the type of xDlSym demands.
  static void (*dlSym(sqlite3_vfs *vfs, void *handle, const char *symbol))(void) {
    return base(vfs)->xDlSym(base(vfs), handle, symbol);
  }
  static void dlClose(sqlite3_vfs *vfs, void *handle) { base(vfs)->xDlClose(base(vfs), handle); }
  static int randomness(sqlite3_vfs *vfs, int size, char *out) {
    return base(vfs)->xRandomness(base(vfs), size, out);
  }
  static int sleep(sqlite3_vfs *vfs, int microseconds) {
    return base(vfs)->xSleep(base(vfs), microseconds);
  }
  static int currentTime(sqlite3_vfs *vfs, double *out) {
    return base(vfs)->xCurrentTime(base(vfs), out);
  }
  static int lastError(sqlite3_vfs *vfs, int size, char *out) {
    return base(vfs)->xGetLastError(base(vfs), size, out);
  }
  static int currentTimeInt64(sqlite3_vfs *vfs, sqlite3_int64 *out) {
    return base(vfs)->xCurrentTimeInt64(base(vfs), out);
  }
  static int setSystemCall(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr call) {
    return base(vfs)->xSetSystemCall(base(vfs), name, call);
  }
  static sqlite3_syscall_ptr getSystemCall(sqlite3_vfs *vfs, const char *name) {
    return base(vfs)->xGetSystemCall(base(vfs), name);
  }
  static const char *nextSystemCall(sqlite3_vfs *vfs, const char *name) {
    return base(vfs)->xNextSystemCall(base(vfs), name);
  }
};

// The comma runs configureSqlite first: sqlite3_vfs_find initialises SQLite, and most global
// settings are refused after that.
BoundedTempStorage::BoundedTempStorage(std::shared_ptr<TempStorageBudget> all,
                                       std::int64_t statementLimitBytes, GuardState *guard)
    : all_(std::move(all)), statementLimit_(statementLimitBytes), guard_(guard),
      name_(nextVfsName()), base_((configureSqlite(), sqlite3_vfs_find(nullptr))),
      vfs_(std::make_unique<sqlite3_vfs>()) {
  if (base_ == nullptr)
    throw StoreError("SQLite has no default VFS");
  sqlite3_vfs &vfs = *vfs_;
  // The versions this VFS passes on are those the default VFS has.
  vfs.iVersion = base_->iVersion < 3 ? base_->iVersion : 3;
  // SQLite allocates this many bytes for each file, temporary or not.
  vfs.szOsFile = static_cast<int>(sizeof(TempFile)) + base_->szOsFile;
  vfs.mxPathname = base_->mxPathname;
  // SQLite keeps this pointer and the one to this object, so neither name_ nor the object may
  // change or move while the VFS is registered.
  vfs.zName = name_.c_str();
  vfs.pAppData = this;
  vfs.xOpen = &Vfs::open;
  vfs.xDelete = &Vfs::remove;
  vfs.xAccess = &Vfs::access;
  vfs.xFullPathname = &Vfs::fullPathname;
  vfs.xDlOpen = &Vfs::dlOpen;
  vfs.xDlError = &Vfs::dlError;
  vfs.xDlSym = &Vfs::dlSym;
  vfs.xDlClose = &Vfs::dlClose;
  vfs.xRandomness = &Vfs::randomness;
  vfs.xSleep = &Vfs::sleep;
  vfs.xCurrentTime = &Vfs::currentTime;
  vfs.xGetLastError = &Vfs::lastError;
  vfs.xCurrentTimeInt64 = &Vfs::currentTimeInt64;
  vfs.xSetSystemCall = &Vfs::setSystemCall;
  vfs.xGetSystemCall = &Vfs::getSystemCall;
  vfs.xNextSystemCall = &Vfs::nextSystemCall;
  // The 0 leaves the default VFS in place; only connections opened with this name use ours.
  int rc = sqlite3_vfs_register(&vfs, 0);
  if (rc != SQLITE_OK)
    throw StoreError(
        std::string("cannot register the temporary storage VFS: ") + sqlite3_errstr(rc), rc);
}

// Connections opened with this VFS must be closed before, as they and their temporary files still
// point here.
BoundedTempStorage::~BoundedTempStorage() { sqlite3_vfs_unregister(vfs_.get()); }

// Temporary data kept in memory would bypass the VFS and its count, hence FILE. Sorter threads are
// turned off because take checks and adds to used_ in separate steps, which threads could
// interleave.
void BoundedTempStorage::configure(sqlite3 *db) {
  execSql(db, "PRAGMA temp_store = FILE");
  sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 0);
}

// The statement's own limit is checked first, so a refusal there leaves the shared budget
// untouched, and used_ grows only when both agree. With a limit of 100 and 80 used, 30 more set
// kStatement; 20 more go on to the shared budget, whose refusal sets kAll.
bool BoundedTempStorage::take(std::int64_t bytes) {
  if (used_ + bytes > statementLimit_) {
    exceeded_ = TempStorageExceeded::kStatement;
    return false;
  }
  if (!all_->take(bytes)) {
    exceeded_ = TempStorageExceeded::kAll;
    return false;
  }
  used_ += bytes;
  return true;
}

// Must mirror take: bytes go back to both counts, and only bytes that were granted.
void BoundedTempStorage::giveBack(std::int64_t bytes) {
  used_ -= bytes;
  all_->giveBack(bytes);
}

} // namespace monhub
