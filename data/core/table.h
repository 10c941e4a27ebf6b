#pragma once
// TTable: a dataset over one table of a database, in the order of its default index.
#include <string>

#include "data/core/dataset.h"

namespace core {

class TTable : public TDataSet {
 public:
  explicit TTable(std::string name = {}) : TDataSet(std::move(name)) {}
  ~TTable() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string name) { databaseName_ = std::move(name); }
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string name) { tableName_ = std::move(name); }

 protected:
  std::unique_ptr<engine::Cursor> CreateCursor() override;

 private:
  std::string databaseName_;
  std::string tableName_;
};

}  // namespace core
