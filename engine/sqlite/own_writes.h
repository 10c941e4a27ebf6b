#pragma once
// The rows this process's table connection wrote to a file, for the query's connection to the
// same file: when no connection but ours committed since its last run, those rows are all that
// can have changed, and the query's answer can be brought up to date from them alone.
//
// The writer's `PRAGMA data_version` stands exactly while no other connection commits, so two
// equal readings taken around a reader's interval prove that every commit in it was the
// writer's; SQLite's update hook names every row the writer inserted, updated (under its new
// rowid) or deleted. Rows removed without a call (a REPLACE, a truncating DELETE, the old rowid of
// a key change) can only have left the table, which the reader checks for itself.
#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sqlite/query_result_memo.h"

namespace engine {

class WriteLog {
 public:
  // The log of the writer on the file with this identity, if one is open in this process.
  static std::shared_ptr<WriteLog> of(const FileIdentity& file);

  // How many rows the writer has written since it opened; the log names the latest of them.
  std::uint64_t written() const { return written_; }
  // The rowids of `table` among the rows written after the first `since`, or nothing when the
  // log cannot tell (too many since, or the writer is gone or shares the file with another).
  std::optional<std::vector<std::int64_t>> rowsSince(std::uint64_t since, const std::string& table) const;
  // The writer's data version now, or nothing when it cannot be read as a fresh reading: the
  // writer is gone, or holds a transaction or a statement open (it would give an old reading).
  std::optional<std::int64_t> writerVersion() const;

 private:
  friend class OwnWrites;
  struct Row {
    std::string table;
    std::int64_t rowid;
  };
  sqlite3* writer_ = nullptr;  // null once the writer closed or another opened the same file
  std::uint64_t written_ = 0;
  std::deque<Row> rows_;  // the last rows written, oldest first
};

// Keeps the write log of one writing connection, from its construction to its destruction,
// which must come before the connection closes.
class OwnWrites {
 public:
  OwnWrites(sqlite3* writer, const std::string& file);
  ~OwnWrites();
  OwnWrites(const OwnWrites&) = delete;
  OwnWrites& operator=(const OwnWrites&) = delete;

 private:
  static void written(void* log, int op, const char* schema, const char* table, sqlite3_int64 rowid);
  sqlite3* writer_;
  std::shared_ptr<WriteLog> log_;
  std::optional<FileIdentity> file_;
};

}  // namespace engine
