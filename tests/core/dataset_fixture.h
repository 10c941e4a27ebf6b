/*
 * Writes a table file with the given schema and rows into a folder, then wires a TTable named
 * Table1 to it and a TDataSource named DataSource1 to that table. RecordingLink is a data link
 * that logs each notification it receives and can be told to throw at one of them. Tests attach
 * links to source(), open table(), and read the current NAME through name() or the file itself
 * through fileValue().
 */
#pragma once
// A table T(ID, NAME) in an alias folder, opened through TTable and a data source.
#include <memory>
#include <string>
#include <vector>

#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/exceptions.h"
#include "data/core/table.h"
#include "support/sqlite_file.h"

namespace testing_support {

// Records every notification it hears, by name, optionally with a prefix for ordering tests.
class RecordingLink : public core::TDataLink {
 public:
  // An empty tag logs bare names such as "record", while a tag gives "grid:record". control is
  // exactly what IsControl reports.
  explicit RecordingLink(std::vector<std::string>* log, std::string tag = {}, bool control = false)
      : log_(log), tag_(std::move(tag)), control_(control) {}
  bool IsControl() const override { return control_; }
  std::string throwOn;  // the notification name at which to raise an error

 protected:
  void ActiveChanged() override { Hear("active"); }
  void EditingChanged() override { Hear("editing"); }
  // A null field means a whole-record change and logs "record". Otherwise the field's name is
  // logged, as in "field:NAME".
  void RecordChanged(core::TField* field) override {
    Hear(field != nullptr ? "field:" + field->FieldName() : "record");
  }
  void UpdateData() override { Hear("update"); }
  void CheckBrowseMode() override { Hear("check"); }
  // Reads field->FieldName(), so it needs a non-null field.
  void FocusControl(core::TField* field) override { Hear("focus:" + field->FieldName()); }

 private:
  void Hear(const std::string& what) {
    log_->push_back(tag_.empty() ? what : tag_ + ":" + what);
    // The entry is pushed before the throw, so the log ends at the notification where the
    // broadcast stopped.
    if (what == throwOn) {
      throw core::EDatabaseError("client failed at " + what);
    }
  }
  std::vector<std::string>* log_;
  std::string tag_;
  bool control_;
};

class TableFixture {
 public:
  // The tests expect row k to have ID k and NAME "Rk". The schema and rows are written before the
  // table is given its names, so nothing is open at the end of the constructor.
  explicit TableFixture(int rows,
                        const std::string& schema = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))")
      : table_("Table1"), source_("DataSource1") {
    ExecSql(file(), schema);
    if (rows > 0) {
      ExecSql(file(), NumberedRows("T", rows));
    }
    table_.SetDatabaseName("TESTDB");
    table_.SetTableName("T.db");
    source_.SetDataSet(&table_);
  }
  std::filesystem::path file() const { return folder_ / "T.db"; }
  core::TTable& table() { return table_; }
  core::TDataSource& source() { return source_; }
  // This is the NAME of the current record, so it is valid only while the table is open.
  std::string name() { return table_.FieldByName("NAME")->DisplayText(); }
  std::string fileValue(const std::string& sql) { return QueryText(file(), sql); }

 private:
  AliasFolder folder_;
  core::TTable table_;
  core::TDataSource source_;
};

}  // namespace testing_support
