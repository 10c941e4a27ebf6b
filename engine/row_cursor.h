#pragma once
// A read-only cursor over at most one record held in memory: the result of a query as it was
// copied when the query ran. It neither numbers its records nor reads the engine again.
#include <memory>
#include <optional>
#include <vector>

#include "engine/cursor.h"

namespace engine {

class RowCursor : public Cursor {
 public:
  // `row`, when given, holds one value per field. The fields are shared with the statement
  // that made the row, which runs often and keeps them while its columns stay the same.
  RowCursor(std::shared_ptr<const std::vector<FieldDef>> fields, std::optional<Row> row);

  const std::vector<FieldDef>& fields() const override { return *fields_; }
  bool canModify() const override { return false; }
  bool numbersRecords() const override { return false; }
  std::int64_t recordCount() override { return -1; }

  std::vector<Record> first(int n) override { return held(n); }
  std::vector<Record> last(int n) override { return held(n); }
  std::vector<Record> after(const Record&, int) override { return {}; }
  std::vector<Record> before(const Record&, int) override { return {}; }
  std::optional<Record> read(const RecordKey& key) override;
  std::optional<Record> atRecNo(std::int64_t) override { return std::nullopt; }

  // The result cannot be changed: each throws EngineError(kErrReadOnly).
  void lock(const RecordKey& key) override;
  void unlock(const RecordKey&) override {}
  Record insert(const Row& values) override;
  Record update(const Record& old, const Row& values) override;
  bool remove(const Record& record) override;

  void refresh() override {}

 private:
  std::vector<Record> held(int n) const;

  std::shared_ptr<const std::vector<FieldDef>> fields_;
  std::optional<Record> record_;
};

}  // namespace engine
