#pragma once
// A wrapping SQLite VFS for fault tests: while a FaultVfs lives it is the default VFS of every
// new connection, passes each call on to the system's VFS, counts the file operations (open,
// delete, access, read, write, truncate, sync, size, lock, unlock, reserved-lock check, and a
// WAL file's shared-memory map and lock) and can fail one of them, or every one from it on,
// with an I/O error.
#include <string>

namespace testing_support {

class FaultVfs {
 public:
  FaultVfs();
  ~FaultVfs();
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // Starts counting from zero with no fault armed.
  void Count();
  // Fails operation n (from 1) of those counted from now; with `persistent`, every later one too.
  void FailAt(long n, bool persistent);
  // Fails the operations that follow the next commit (the deletion of a rollback journal): the
  // first of them, or with `persistent` all of them.
  void FailAfterCommit(bool persistent);
  // No more faults; counting goes on.
  void Off();
  // A read that fails comes back short instead (its buffer zeroed), as from a file that shrank
  // for a moment: SQLite then sees an empty page, which looks like damage.
  void ShortReads(bool on);

  long Operations() const;  // counted since Count or FailAt
  long Faults() const;      // failed since then
};

}  // namespace testing_support
