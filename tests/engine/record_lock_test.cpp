#include "engine/sqlite/record_lock.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/database.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::RecordKey;
using engine_test::engineErrorOf;
using engine_test::expectError;

struct LockedTable {
  const char* name;
  const char* sql;  // creates table T
  RecordKey key;
  RecordKey otherKey;
  const char* row;  // inserts the record of `key`
};

const LockedTable kLockedTables[] = {
    {"IntegerKey",
     "CREATE TABLE T(ID INTEGER PRIMARY KEY, V TEXT)",
     {std::int64_t{3}},
     {std::int64_t{4}},
     "INSERT INTO T VALUES (3, 'three')"},
    {"TextKey",
     "CREATE TABLE T(A TEXT, B INT, PRIMARY KEY (A, B))",
     {std::string("x"), std::int64_t{-1}},
     {std::string("x"), std::int64_t{1}},
     "INSERT INTO T VALUES ('x', -1)"},
};

class LockFixture : public testing::Test {
 protected:
  void create(const LockedTable& t) { testing_support::ExecSql(file_, t.sql); }
  std::unique_ptr<engine::Cursor> open() const { return engine::Database::atFolder(dir_.path()).openTable("T.db"); }
  void expectLocked(engine::Cursor& cursor, const RecordKey& key) const {
    expectError(engineErrorOf([&] { cursor.lock(key); }), engine::kErrRecordLocked,
                {"Record locked by another user.", file_.string()});
  }

  // The table's lock file in its folder, named by its inode.
  fs::path lockFile() const {
    struct stat st {};
    EXPECT_EQ(stat(file_.c_str(), &st), 0);
    return dir_ / (".dbengine-" + std::to_string(st.st_ino) + ".lck");
  }

  testing_support::TempDir dir_;
  fs::path file_ = dir_ / "T.db";
};

class RecordLock : public LockFixture, public testing::WithParamInterface<LockedTable> {};

TEST_P(RecordLock, SecondCursorInTheSameProcessConflicts) {
  const LockedTable& t = GetParam();
  create(t);
  auto a = open();
  auto b = open();
  a->lock(t.key);
  a->lock(t.key);  // taking a held lock again is harmless
  EXPECT_TRUE(fs::exists(lockFile()));
  expectLocked(*b, t.key);
  b->lock(t.otherKey);
  expectLocked(*a, t.otherKey);

  a->unlock(t.key);
  b->lock(t.key);
  b.reset();  // closing the cursor releases its locks
  a->lock(t.key);
  a->lock(t.otherKey);
}

INSTANTIATE_TEST_SUITE_P(Keys, RecordLock, testing::ValuesIn(kLockedTables),
                         [](const auto& info) { return std::string(info.param.name); });

struct Ending {
  const char* name;
  bool kill;  // SIGKILL instead of a normal exit
};

class RecordLockAcrossProcesses : public LockFixture, public testing::WithParamInterface<Ending> {};

TEST_P(RecordLock, DeleteTakesTheLockFirst) {
  const LockedTable& t = GetParam();
  create(t);
  testing_support::ExecSql(file_, t.row);
  auto a = open();
  auto b = open();
  const engine::Record record = a->first(1).front();
  a->lock(record.key);
  expectError(engineErrorOf([&] { b->remove(record); }), engine::kErrRecordLocked,
              {"Record locked by another user.", file_.string()});
  EXPECT_TRUE(b->read(record.key).has_value());
  b->lock(t.otherKey);             // the failed delete left b's other locks and took none
  EXPECT_TRUE(a->remove(record));  // the holder deletes, and the lock goes with the record
  b->lock(record.key);
}

// Every name of the table file leads to the same locks: a symlinked file, a symlinked folder,
// a "./.." path, a hard link beside it (the table's name is the file's, in any case) and one in
// another folder.
TEST_F(LockFixture, LocksHoldAcrossPathsToTheSameFile) {
  create(kLockedTables[0]);
  fs::create_directory(dir_ / "other");
  fs::create_directory(dir_ / "hard");
  fs::create_symlink(file_, dir_ / "other" / "T.db");
  fs::create_directory_symlink(dir_.path(), dir_ / "folder");
  fs::create_hard_link(file_, dir_ / "t.db");
  fs::create_hard_link(file_, dir_ / "hard" / "T.db");
  std::vector<std::unique_ptr<engine::Cursor>> cursors;
  cursors.push_back(open());
  for (const fs::path& folder : {dir_ / "other", dir_ / "other" / ".." / ".", dir_ / "folder", dir_ / "hard"}) {
    cursors.push_back(engine::Database::atFolder(folder).openTable("T.db"));
  }
  cursors.push_back(engine::Database::atFolder(dir_.path()).openTable("t.db"));
  const RecordKey key{std::int64_t{3}};
  for (size_t holder = 0; holder < cursors.size(); ++holder) {
    SCOPED_TRACE("held by cursor " + std::to_string(holder));
    cursors[holder]->lock(key);
    for (size_t other = 0; other < cursors.size(); ++other) {
      if (other != holder) {
        expectError(engineErrorOf([&] { cursors[other]->lock(key); }), engine::kErrRecordLocked,
                    {"Record locked by another user."});
      }
    }
    cursors[holder]->unlock(key);
  }
  for (const auto& entry : fs::directory_iterator(dir_ / "other")) {
    EXPECT_NE(entry.path().extension(), ".lck") << "a symlink leads to the lock file beside the real file";
  }
}

// A lock file that cannot be opened for writing (a folder in its place: root too is refused)
// fails the lock with an error naming it.
TEST_F(LockFixture, AnUnwritableLockFileFailsTheLockAndSaysSo) {
  create(kLockedTables[0]);
  fs::create_directory(lockFile());
  auto cursor = open();
  expectError(engineErrorOf([&] { cursor->lock({std::int64_t{3}}); }), engine::kErrIo,
              {"Cannot open the table's lock file", lockFile().string()});
}

// The kinds of lock /proc/locks lists on a file ("POSIX", "OFDLCK"), one entry per lock.
std::vector<std::string> locksOn(const fs::path& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) {
    return {};
  }
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::vector<std::string> kinds;
  std::ifstream in("/proc/locks");
  for (std::string line; std::getline(in, line);) {
    if (line.find(inode) != std::string::npos && line.find(" -> ") == std::string::npos) {
      std::istringstream fields(line);
      std::string number, kind;
      fields >> number >> kind;
      kinds.push_back(kind);
    }
  }
  return kinds;
}

// Record locks live on the lock file alone: a POSIX lock on the table file, or a descriptor on
// it opened and closed beside SQLite's, would drop SQLite's own locks.
TEST_F(LockFixture, RecordLocksNeverTouchTheTableFile) {
  create(kLockedTables[0]);
  auto cursor = open();
  cursor->lock({std::int64_t{3}});
  cursor->lock({std::int64_t{10}});
  EXPECT_TRUE(locksOn(file_).empty());
  EXPECT_EQ(locksOn(lockFile()), (std::vector<std::string>{"OFDLCK", "OFDLCK"}));
  int descriptors = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    descriptors += fs::read_symlink(fd.path(), ec) == file_ ? 1 : 0;
  }
  EXPECT_EQ(descriptors, 1);  // SQLite's own
}

// Whoever may write the table may lock its records: the lock file gets the table's mode and
// group, whatever the creator's umask.
TEST_F(LockFixture, LockFileTakesTheTablesModeAndGroup) {
  create(kLockedTables[0]);
  fs::permissions(file_,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write);
  (void)!chown(file_.c_str(), static_cast<uid_t>(-1), 4242);  // another group, where we may give one
  const mode_t old = umask(077);
  auto cursor = open();
  cursor->lock({std::int64_t{3}});
  umask(old);
  struct stat table {
  }, lock{};
  ASSERT_EQ(stat(file_.c_str(), &table), 0);
  ASSERT_EQ(stat(lockFile().c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 07777, 0660u);
  EXPECT_EQ(lock.st_gid, table.st_gid);
}

// Kills and reaps the child when the test stops early.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The child takes the lock and says so through a pipe; the parent must find the lock held
// until the child is gone, whether it exits or is killed.
TEST_P(RecordLockAcrossProcesses, LockHeldUntilTheProcessEnds) {
  const LockedTable& t = kLockedTables[1];
  create(t);
  int locked[2];
  int release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(locked[0]);
    close(release[1]);
    char c = 'L';
    std::unique_ptr<engine::Cursor> cursor;
    try {
      cursor = open();
      cursor->lock(t.key);
    } catch (...) {
      c = 'E';
    }
    char ignored = 0;
    const bool told = write(locked[1], &c, 1) == 1;
    (void)!read(release[0], &ignored, 1);
    _exit(told ? 0 : 2);
  }
  ChildGuard guard{child};
  close(locked[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');

  auto cursor = open();
  expectLocked(*cursor, t.key);
  cursor->lock(t.otherKey);

  if (GetParam().kill) {
    kill(child, SIGKILL);
  } else {
    ASSERT_EQ(write(release[1], "x", 1), 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  guard.pid = 0;
  EXPECT_TRUE(GetParam().kill ? WIFSIGNALED(status) : (WIFEXITED(status) && WEXITSTATUS(status) == 0));
  cursor->lock(t.key);
  close(locked[0]);
  close(release[1]);
}

INSTANTIATE_TEST_SUITE_P(Endings, RecordLockAcrossProcesses,
                         testing::Values(Ending{"Exit", false}, Ending{"Killed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LockOffset, IntegerKeysAreTheirOwnByteAndOthersStableHashes) {
  EXPECT_EQ(engine::lockOffset({std::int64_t{0}}), 0);
  EXPECT_EQ(engine::lockOffset({std::int64_t{123456789}}), 123456789);
  const off_t text = engine::lockOffset({std::string("Hope")});
  EXPECT_EQ(text, engine::lockOffset({std::string("Hope")}));
  EXPECT_NE(text, engine::lockOffset({std::string("Hop"), std::string("e")}));
  for (const RecordKey& key :
       {RecordKey{std::int64_t{-1}}, RecordKey{2.5}, RecordKey{std::string("x"), std::int64_t{1}}}) {
    const off_t offset = engine::lockOffset(key);
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, off_t{1} << 62);
  }
}

}  // namespace
