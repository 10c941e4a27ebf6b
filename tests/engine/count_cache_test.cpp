// The engine's cache of counts is a hint: whatever its entry holds (a forged count, a FIFO, a
// huge file) or whatever happened to the table behind it (a WAL file changed and its time set
// back, a file rewritten in place with the same size, counter and time), the start never
// hangs, is no slower than a start with no cache, and the count after the idle check is the
// table's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>

#include "engine/database.h"
#include "engine/sqlite/count_cache.h"
#include "engine_test_support.h"
#include "support/forged_count.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::RecordKey;
using engine::Value;
using engine_test::finishBackgroundWork;
using testing_support::ExecSql;
using testing_support::QueryText;
using testing_support::TempDir;

// More records than one slice counts, so that a start without a cache does not number them.
constexpr int kRows = 20000;

class CountCache;

struct Case {
  const char* name;
  const char* journalMode;
  std::function<void(CountCache&)> spoil;  // after a run that counted and closed
  bool numberedAtOnce;                     // the start numbers the records from the entry
};

class CountCache : public testing::TestWithParam<Case> {
 public:
  void SetUp() override {
    ExecSql(file(), std::string("PRAGMA journal_mode=") + GetParam().journalMode +
                        "; CREATE TABLE T(ID INTEGER PRIMARY KEY, X TEXT);"
                        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" +
                        std::to_string(kRows) + ") INSERT INTO T SELECT x, 'row' FROM c");
  }
  fs::path file() const { return dir_ / "T.db"; }
  std::unique_ptr<engine::Cursor> open() const { return engine::Database::atFolder(dir_.path()).openTable("T.db"); }
  std::int64_t countStar() const { return std::stoll(QueryText(file(), "SELECT count(*) FROM T")); }
  fs::path entry() const {
    struct stat st {};
    EXPECT_EQ(stat(file().c_str(), &st), 0);
    return cache_ / "dbengine" / (std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino) + ".count");
  }
  void forgeEntry(std::int64_t count) const { testing_support::ForgeCountEntry(file(), count); }
  // Sets the file's modification time back to what it was before `change`.
  void keepingTheTime(const std::function<void()>& change) const {
    struct stat before {};
    ASSERT_EQ(stat(file().c_str(), &before), 0);
    change();
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
  }
  // The quickest of a few starts: open, the first rows read, close.
  double startMs() const {
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
      const auto start = std::chrono::steady_clock::now();
      {
        auto cursor = open();
        EXPECT_EQ(cursor->first(40).size(), 40u);
      }
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  }

  TempDir dir_;
  TempDir cache_;
  engine_test::ScopedEnv env_{{"XDG_CACHE_HOME", cache_.path().string()}};
};

TEST_P(CountCache, TheCountAfterTheIdleCheckIsTheTablesAndTheStartNeitherHangsNorSlows) {
  const Case& c = GetParam();
  alarm(60);  // a start that hangs (a FIFO opened for reading, say) ends the test here
  TempDir empty;
  double clean = 0;
  {
    engine_test::ScopedEnv noCache{{"XDG_CACHE_HOME", empty.path().string()}};
    clean = startMs();
  }
  {
    auto cursor = open();
    finishBackgroundWork(*cursor);
    ASSERT_EQ(cursor->recordCount(), kRows);
  }
  c.spoil(*this);
  const double spoiled = startMs();
  std::cout << "[ START    ] " << c.name << ": " << spoiled << " ms against " << clean << " ms with no cache\n";
  EXPECT_LE(spoiled, clean * 1.2 + 1.0);

  auto cursor = open();
  EXPECT_EQ(cursor->numbersRecords(), c.numberedAtOnce);
  finishBackgroundWork(*cursor);
  const std::int64_t count = countStar();
  ASSERT_TRUE(cursor->numbersRecords());
  EXPECT_EQ(cursor->recordCount(), count);
  const std::int64_t lastId = std::stoll(QueryText(file(), "SELECT max(ID) FROM T"));
  EXPECT_EQ(cursor->recNoOf(RecordKey{Value{lastId}}), count);
  const std::int64_t middle = count / 2;
  const std::optional<engine::Record> r = cursor->atRecNo(middle);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->key,
            RecordKey{Value{std::stoll(QueryText(file(), "SELECT ID FROM T ORDER BY ID LIMIT 1 OFFSET " +
                                                             std::to_string(middle - 1)))}});
  cursor.reset();
  // The next run starts from the corrected entry (a WAL file's count is never kept).
  auto next = open();
  EXPECT_EQ(next->numbersRecords(), std::string(c.journalMode) != "WAL");
  if (next->numbersRecords()) {
    EXPECT_EQ(next->recordCount(), count);
  }
  alarm(0);
}

// The file B holds the same table with ten records fewer, made to look like A: same size,
// same header fields, written over A in place with A's time.
void RewriteInPlace(CountCache& t) {
  const fs::path other = t.file().string() + ".b";
  fs::copy_file(t.file(), other);
  ExecSql(other, "DELETE FROM T WHERE ID % 1000 = 7");  // scattered: no page is freed
  std::ifstream a(t.file(), std::ios::binary);
  std::string bytesA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  std::ifstream b(other, std::ios::binary);
  std::string bytesB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytesA.size(), bytesB.size());
  ASSERT_EQ(bytesA.substr(28, 32), bytesB.substr(28, 32)) << "page and freelist counts, schema cookie";
  bytesB.replace(24, 4, bytesA.substr(24, 4));  // the change counter
  bytesB.replace(92, 4, bytesA.substr(92, 4));  // and the version it is valid for
  t.keepingTheTime([&] {
    const int fd = ::open(t.file().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytesB.data(), bytesB.size(), 0), static_cast<ssize_t>(bytesB.size()));
    ::close(fd);
  });
  ASSERT_EQ(t.countStar(), kRows - 20);
}

const Case kCases[] = {
    {"ForgedCount", "DELETE", [](CountCache& t) { t.forgeEntry(10000); }, true},
    {"FifoForTheEntry", "DELETE",
     [](CountCache& t) {
       fs::remove(t.entry());
       ASSERT_EQ(mkfifo(t.entry().c_str(), 0600), 0);
     },
     false},
    {"HugeEntry", "DELETE",
     [](CountCache& t) {
       const int fd = ::open(t.entry().c_str(), O_WRONLY | O_TRUNC);
       ASSERT_GE(fd, 0);
       ASSERT_EQ(ftruncate(fd, (off_t{1} << 30) - 1), 0);
       ::close(fd);
     },
     false},
    {"EntryWithItsCountChanged", "DELETE",
     [](CountCache& t) {
       std::fstream f(t.entry(), std::ios::in | std::ios::out | std::ios::binary);
       f.seekp(8 + 8 + 8 + 8 + 8 + 4 * 4);  // past the magic and the file's state: the count
       const std::int64_t forged = 3000;
       f.write(reinterpret_cast<const char*>(&forged), sizeof forged);
     },
     false},
    {"WalDeleteElsewhereAndTimeSetBack", "WAL",
     [](CountCache& t) { t.keepingTheTime([&] { ExecSql(t.file(), "DELETE FROM T WHERE ID <= 7"); }); }, false},
    {"RewrittenInPlaceSameSizeCounterAndTime", "DELETE", RewriteInPlace, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CountCache, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cache's folder is never reached through a symlink, and a folder it did not make keeps
// its mode.
TEST(CountCacheFolder, ASymlinkedFolderIsNotUsedAndAFolderNotOursKeepsItsMode) {
  TempDir dir;
  TempDir cache;
  TempDir elsewhere;
  engine_test::ScopedEnv env{{"XDG_CACHE_HOME", cache.path().string()}};
  ExecSql(dir / "T.db", "CREATE TABLE T(ID INTEGER PRIMARY KEY); INSERT INTO T VALUES (1), (2)");
  fs::permissions(elsewhere.path(), fs::perms::all);
  fs::create_directory_symlink(elsewhere.path(), cache / "dbengine");
  {
    auto cursor = engine::Database::atFolder(dir.path()).openTable("T.db");
    finishBackgroundWork(*cursor);
  }
  EXPECT_EQ(fs::status(elsewhere.path()).permissions(), fs::perms::all);
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  fs::remove(cache / "dbengine");
  fs::create_directory(cache / "dbengine");
  fs::permissions(cache / "dbengine", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  {
    auto cursor = engine::Database::atFolder(dir.path()).openTable("T.db");
    finishBackgroundWork(*cursor);
  }
  EXPECT_EQ(fs::status(cache / "dbengine").permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_FALSE(fs::is_empty(cache / "dbengine")) << "a folder of the user's own is used as it is";
}

}  // namespace
