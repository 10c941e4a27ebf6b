/*
 * Implements the read-only one-record cursor: the constructor wraps the optional row as a record
 * with key 1, reads return only that record, and every write throws kErrReadOnly.
 */
#include "engine/row_cursor.h"

#include <cassert>

#include "engine/engine_error.h"

namespace engine {
namespace {

// Declared noreturn, so the write methods below that must return a value can end in it with no
// return statement.
[[noreturn]] void throwReadOnly() { throw EngineError(kErrReadOnly, "The result of a query cannot be changed."); }

}  // namespace

RowCursor::RowCursor(std::shared_ptr<const std::vector<FieldDef>> fields, std::optional<Row> row)
    : fields_(std::move(fields)) {
  assert(fields_ != nullptr);
  if (row) {
    assert(row->size() == fields_->size());
    // The one record's key only tells it apart from no record at all.
    record_ = Record{RecordKey{std::int64_t{1}}, std::move(*row), 0};
  }
}

// Both ends give the same answer: the one record when n is above zero, else nothing.
std::vector<Record> RowCursor::held(int n) const {
  if (n > 0 && record_) {
    return {*record_};
  }
  return {};
}

std::optional<Record> RowCursor::read(const RecordKey& key) {
  if (record_ && record_->key == key) {
    return record_;
  }
  return std::nullopt;
}

void RowCursor::lock(const RecordKey&) { throwReadOnly(); }
Record RowCursor::insert(const Row&) { throwReadOnly(); }
Record RowCursor::update(const Record&, const Row&) { throwReadOnly(); }
bool RowCursor::remove(const Record&) { throwReadOnly(); }

}  // namespace engine
