/*
 * Maps a file's device and inode to the write log of the one writing connection on it, so a reader
 * on the same file can fetch that log with WriteLog::of. OwnWrites installs SQLite's update hook,
 * which appends each change to the main schema to its log, and then registers the log. On
 * destruction it detaches the writer and removes the registry entry, but only if the entry still
 * holds this log. The map holds weak pointers, so a log lives only as long as some shared_ptr
 * holds it, such as its OwnWrites or a reader.
 */
#include "engine/sqlite/own_writes.h"

#include <map>
#include <mutex>
#include <string_view>
#include <utility>

#include "engine/text_util.h"

namespace engine {
namespace {

// Enough for any run of posts between two runs of the query; more is told as unknown.
constexpr size_t kKeptRows = 1024;

using FileKey = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::map<FileKey, std::weak_ptr<WriteLog>>& registry() {
  static std::map<FileKey, std::weak_ptr<WriteLog>> logs;
  return logs;
}

}  // namespace

std::shared_ptr<WriteLog> WriteLog::of(const FileIdentity& file) {
  const std::lock_guard<std::mutex> lock(registryMutex());
  const auto it = registry().find({file.device, file.inode});
  // lock() gives null once the log has expired, so a found but dead entry reads as no writer.
  return it == registry().end() ? nullptr : it->second.lock();
}

std::optional<std::vector<std::int64_t>> WriteLog::rowsSince(std::uint64_t since, const std::string& table) const {
  // `since` beyond written_ cannot come from this log. A gap larger than rows_ means the oldest
  // rows asked for have already been dropped.
  if (writer_ == nullptr || since > written_ || written_ - since > rows_.size()) {
    return std::nullopt;
  }
  std::vector<std::int64_t> rowids;
  // For example, with written_ 5000, since 4990 and 1024 rows kept, the scan starts at index 1014
  // and reads the last ten rows.
  for (size_t i = rows_.size() - static_cast<size_t>(written_ - since); i < rows_.size(); ++i) {
    if (equalsIgnoringCase(rows_[i].table, table)) {
      rowids.push_back(rows_[i].rowid);
    }
  }
  return rowids;
}

std::optional<std::int64_t> WriteLog::writerVersion() const {
  // Autocommit off means a transaction is open on the writer, so the reading would not be fresh.
  if (writer_ == nullptr || sqlite3_get_autocommit(writer_) == 0) {
    return std::nullopt;
  }
  for (sqlite3_stmt* s = sqlite3_next_stmt(writer_, nullptr); s != nullptr; s = sqlite3_next_stmt(writer_, s)) {
    if (sqlite3_stmt_busy(s) != 0) {
      return std::nullopt;  // a read transaction is open: its version is the transaction's
    }
  }
  sqlite3_stmt* pragma = nullptr;
  std::optional<std::int64_t> version;
  if (sqlite3_prepare_v2(writer_, "PRAGMA main.data_version", -1, &pragma, nullptr) == SQLITE_OK &&
      sqlite3_step(pragma) == SQLITE_ROW) {
    version = sqlite3_column_int64(pragma, 0);
  }
  sqlite3_finalize(pragma);
  return version;
}

OwnWrites::OwnWrites(sqlite3* writer, const std::string& file)
    : writer_(writer), log_(std::make_shared<WriteLog>()), file_(fileIdentity(file)) {
  // The hook is installed even when the file has no identity, so written_ still counts every
  // write.
  sqlite3_update_hook(writer, &OwnWrites::written, log_.get());
  if (!file_) {
    return;  // not known by its identity: no reader can find the log, which stays unused
  }
  log_->writer_ = writer;
  {
    const std::lock_guard<std::mutex> lock(registryMutex());
    std::weak_ptr<WriteLog>& slot = registry()[{file_->device, file_->inode}];
    if (const std::shared_ptr<WriteLog> other = slot.lock()) {
      // Two writers in this process: neither can tell the other's commits from its own.
      other->writer_ = nullptr;
      log_->writer_ = nullptr;
    }
    // The slot now names the newest log; if another log was already there, both logs' writers were
    // cleared just above, so neither log can give a version.
    slot = log_;
  }
}

OwnWrites::~OwnWrites() {
  log_->writer_ = nullptr;
  sqlite3_update_hook(writer_, nullptr, nullptr);
  if (file_) {
    const std::lock_guard<std::mutex> lock(registryMutex());
    const auto it = registry().find({file_->device, file_->inode});
    // The comparison leaves alone an entry that a later writer on the same file has taken over.
    if (it != registry().end() && it->second.lock() == log_) {
      registry().erase(it);
    }
  }
}

// The operation is ignored: inserts, updates and deletes are all logged alike.
void OwnWrites::written(void* log, int, const char* schema, const char* table, sqlite3_int64 rowid) {
  auto* l = static_cast<WriteLog*>(log);
  if (std::string_view(schema != nullptr ? schema : "") != "main") {
    return;
  }
  ++l->written_;
  l->rows_.push_back({table != nullptr ? table : "", rowid});
  // The oldest row is dropped while written_ keeps counting, so rowsSince can tell when rows it
  // needs are gone.
  if (l->rows_.size() > kKeptRows) {
    l->rows_.pop_front();
  }
}

}  // namespace engine
