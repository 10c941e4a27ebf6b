#pragma once
// A reader of a whole table on a connection of its own, for work that passes over the table
// (a find, an export) on a worker thread while the table's cursor stays with the UI thread.
//
// A ReaderSource is taken on the thread that opened the database (it copies what a second
// connection needs); the reader is then opened and used on one other thread. Only interrupt()
// may be called from elsewhere, at any time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/field_def.h"
#include "engine/value.h"

namespace engine {

class Database;

struct ReaderSource {
  std::string driver;  // the key of the driver that made it, which opens the reader
  std::string tableName;
  // What that driver needs to reach the table again: the table's file, or the server
  // connection's parameters, as its own keys and values.
  std::vector<std::pair<std::string, std::string>> parameters;
  std::string context;  // for messages
  bool operator==(const ReaderSource&) const = default;
};

// What the table of that name in that database is read from. Throws EngineError.
ReaderSource readerSource(const Database& database, const std::string& tableName);

// How a find compares a field's text with the text looked for.
enum class MatchPart { AnyPart, WholeField, StartOfField };

// A find: which columns, which way, from where, and how a value is matched.
struct FindRequest {
  std::vector<int> columns;  // field indexes, in the order the found column is chosen
  bool forward = true;
  // The search starts after (before) this key, exclusive; with none, at the first (last) record.
  std::optional<RecordKey> from;
  // Whether a field's value matches, formatted as the field shows it; called on the reader's
  // thread for tables in files. Server tables match on the server with the three below.
  std::function<bool(int column, const Value&)> matches;
  std::string text;  // folded unless matchCase
  MatchPart part = MatchPart::AnyPart;
  bool matchCase = false;
  char decimalSeparator = '.';  // of the numbers' display text
};

struct FindHit {
  RecordKey key;
  Row values;  // the found record's values, to tell which column matched
};

class TableReader {
 public:
  virtual ~TableReader() = default;
  virtual const std::vector<FieldDef>& fields() const = 0;
  // The first record in the request's direction that matches in one of its columns, or none.
  // Throws EngineError; kErrInterrupted after interrupt().
  virtual std::optional<FindHit> find(const FindRequest& request) = 0;
  // Every record in key order, each given to `row` (the same Row, refilled) until it returns
  // false. Throws EngineError; kErrInterrupted after interrupt().
  virtual void forEachRow(const std::function<bool(const Row&)>& row) = 0;
  // Stops the find or the pass under way, and every later one until clearInterrupt();
  // thread-safe.
  virtual void interrupt() = 0;
  virtual void clearInterrupt() = 0;
  // How many records the pass under way has looked at, as an estimate of its progress.
  std::int64_t visited() const { return visited_.load(std::memory_order_relaxed); }

 protected:
  std::atomic<std::int64_t> visited_{0};
};

// Opens a reader of the source's table; throws EngineError.
std::unique_ptr<TableReader> openTableReader(const ReaderSource& source);

}  // namespace engine
