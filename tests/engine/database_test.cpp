/*
 * Opens tables from a folder-backed engine::Database and checks what comes back. Each fault in
 * opening a table gives a specific error code, with the table's full path in the text. File names
 * match without regard to case. Field definitions follow the CREATE TABLE statement. Generated
 * columns refuse written values. A file mode or open mode that forbids writing makes every change
 * fail and leaves no lock file behind. Tables are built in a fresh TempDir with ExecSql or raw
 * bytes, then read back through the cursor or with plain SQL.
 */
#include "engine/database.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/sqlite/sqlite_driver.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::FieldKind;
using engine_test::engineErrorOf;
using engine_test::expectError;
using testing_support::ExecSql;

// Writes the bytes as they are, in binary mode, replacing any file already at that path.
void writeBytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// One row of the fault table: the table name to open, how its file is made, and the error code and
// text fragments the open must give.
struct OpenFault {
  const char* name;
  const char* tableName;
  std::function<void(const fs::path& file)> make;  // builds what lies at the table's file
  int code;
  // Fragments the error text must contain; the test appends the file's full path to these, so
  // every case also checks that the file is named.
  std::vector<std::string> fragments;
};

class OpenTableFault : public testing::TestWithParam<OpenFault> {};

TEST_P(OpenTableFault, NamesTheFile) {
  const OpenFault& c = GetParam();
  testing_support::TempDir dir;
  const fs::path file = dir / c.tableName;
  // The file is made before the Database exists, so the open sees it from the start.
  c.make(file);
  std::vector<std::string> fragments = c.fragments;
  fragments.push_back(file.string());
  const engine::Database db = engine::Database::atFolder(dir.path());
  expectError(engineErrorOf([&] { db.openTable(c.tableName); }), c.code, fragments);
}

// WrongExtension holds a valid table and still fails, because the name itself is refused.
// TruncatedDatabase has SQLite's 16-byte header followed by 200 bytes, too few for a real
// database. Folder puts a directory where the file should be. OtherTable is a readable file whose
// table is named Diamonds, so it fails with kErrNoSuchTable and the table's name without the
// extension.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenTableFault,
    testing::Values(
        OpenFault{"Missing", "Almazi.db", [](const fs::path&) {}, engine::kErrTableMissing, {"Table does not exist."}},
        OpenFault{"WrongExtension",
                  "Almazi.txt",
                  [](const fs::path& f) { ExecSql(f, "CREATE TABLE Almazi(x)"); },
                  engine::kErrTableMissing,
                  {"Not a table name: Almazi.txt"}},
        OpenFault{"TextFile",
                  "Almazi.db",
                  [](const fs::path& f) { writeBytes(f, "ID;NAME\n1;Hope\n"); },
                  engine::kErrNotADatabase,
                  {"not a database"}},
        OpenFault{"BinaryGarbage",
                  "Almazi.db",
                  [](const fs::path& f) { writeBytes(f, std::string(8192, '\x5a')); },
                  engine::kErrNotADatabase,
                  {"not a database"}},
        OpenFault{
            "TruncatedDatabase",
            "Almazi.db",
            [](const fs::path& f) { writeBytes(f, std::string("SQLite format 3\0", 16) + std::string(200, '\x01')); },
            engine::kErrNotADatabase,
            {"not a database"}},
        OpenFault{"Folder",
                  "Almazi.db",
                  [](const fs::path& f) { fs::create_directory(f); },
                  engine::kErrNotADatabase,
                  {"not a database"}},
        OpenFault{"OtherTable",
                  "Almazi.db",
                  [](const fs::path& f) { ExecSql(f, "CREATE TABLE Diamonds(x)"); },
                  engine::kErrNoSuchTable,
                  {"Table Almazi does not exist"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Database, FindsTableFilesWithoutRegardToCase) {
  testing_support::TempDir dir;
  // Only the upper-case file exists here, so every lookup below has to match it without regard to
  // case.
  ExecSql(dir / "ALMAZI.DB", "CREATE TABLE almazi(ID INTEGER PRIMARY KEY); INSERT INTO almazi VALUES (7)");
  const engine::Database db = engine::Database::atFolder(dir.path(), "TEST");
  EXPECT_EQ(db.name(), "TEST");
  EXPECT_EQ(engine::tableFileIn(dir.path(), "Almazi.db"), dir / "ALMAZI.DB");
  EXPECT_EQ(engine::tableFileIn(dir.path(), "New.db"), dir / "New.db");  // where it would be
  // Both the file name and the table name inside it (almazi) are matched regardless of case;
  // first(5) returns the one row inserted.
  EXPECT_EQ(db.openTable("almazi.db")->first(5).size(), 1u);

  // A second file now differs from the first only in case, so tableFileIn has two candidates to
  // choose from.
  ExecSql(dir / "almazi.db", "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY)");
  EXPECT_EQ(engine::tableFileIn(dir.path(), "almazi.db"), dir / "almazi.db");  // the exact name comes first
}

TEST(Database, FieldsFollowTheDeclaration) {
  testing_support::TempDir dir;
  ExecSql(dir / "Parts.db",
          "CREATE TABLE Parts(ID INTEGER PRIMARY KEY, CODE VARCHAR(8) NOT NULL, QTY SMALLINT NOT NULL DEFAULT 0,"
          " PRICE DECIMAL(9,2), NOTE TEXT, TOTAL REAL GENERATED ALWAYS AS (QTY * PRICE));"
          "CREATE TABLE Codes(K TEXT PRIMARY KEY, V INT)");
  // Codes.db is a copy, so it holds both tables; opening it must pick the Codes table, the one
  // named by the file.
  std::filesystem::copy_file(dir / "Parts.db", dir / "Codes.db");
  const engine::Database db = engine::Database::atFolder(dir.path());

  struct Expected {
    const char* name;
    FieldKind kind;
    int size;
    bool required;
    bool primaryKey;
  };
  // QTY is NOT NULL but has a default, so it is not required. PRICE DECIMAL(9,2) has size 0; its
  // precision is checked below.
  const std::vector<Expected> parts = {
      {"ID", FieldKind::Integer, 0, false, true},   // SQLite assigns it
      {"CODE", FieldKind::String, 8, true, false},  // NOT NULL without a default
      {"QTY", FieldKind::SmallInt, 0, false, false}, {"PRICE", FieldKind::BCD, 0, false, false},
      {"NOTE", FieldKind::String, 0, false, false},  {"TOTAL", FieldKind::Float, 0, false, false},  // generated
  };
  // An INTEGER PRIMARY KEY column is not required either, as the ID row above shows.
  const std::vector<Expected> codes = {
      {"K", FieldKind::String, 0, false, true},  // may be NULL: the rowid tells such records apart
      {"V", FieldKind::Integer, 0, false, false},
  };
  for (const auto& [table, expected] : {std::pair{"Parts.db", parts}, std::pair{"Codes.db", codes}}) {
    const std::vector<engine::FieldDef> fields = db.openTable(table)->fields();
    ASSERT_EQ(fields.size(), expected.size()) << table;
    for (size_t i = 0; i < fields.size(); ++i) {
      SCOPED_TRACE(expected[i].name);
      EXPECT_EQ(fields[i].name, expected[i].name);
      EXPECT_EQ(fields[i].kind, expected[i].kind);
      EXPECT_EQ(fields[i].size, expected[i].size);
      EXPECT_EQ(fields[i].required, expected[i].required);
      EXPECT_EQ(fields[i].primaryKey, expected[i].primaryKey);
    }
  }
  // Field 3 is PRICE; the 9 comes from DECIMAL(9,2).
  EXPECT_EQ(db.openTable("Parts.db")->fields()[3].precision, 9);
  const std::vector<engine::FieldDef> fields = db.openTable("Parts.db")->fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // Only the generated column TOTAL is read-only; every declared column is checked.
    EXPECT_EQ(fields[i].readOnly, fields[i].name == "TOTAL") << fields[i].name;
  }
}

TEST(Database, InsertLeavesDefaultsAndGeneratedColumnsToTheTable) {
  testing_support::TempDir dir;
  ExecSql(dir / "Parts.db",
          "CREATE TABLE Parts(ID INTEGER PRIMARY KEY, CODE TEXT NOT NULL, QTY INT NOT NULL DEFAULT 5,"
          " PRICE REAL, TOTAL REAL GENERATED ALWAYS AS (QTY * PRICE))");
  auto cursor = engine::Database::atFolder(dir.path()).openTable("Parts.db");
  // Empty values for ID, QTY and TOTAL let the table fill them: ID becomes 1, QTY takes its
  // default 5, and TOTAL is 5 * 2.5 = 12.5.
  const engine::Record r = cursor->insert({{}, std::string("A-1"), {}, 2.5, {}});
  EXPECT_EQ(r.values, (engine::Row{std::int64_t{1}, std::string("A-1"), std::int64_t{5}, 2.5, 12.5}));
  EXPECT_EQ(r.key, (engine::RecordKey{std::int64_t{1}}));

  // A value for the computed column could never be stored: refused, and nothing is written.
  const std::string file = (dir / "Parts.db").string();
  // Giving TOTAL a value is refused, and the error names both the field and the file.
  expectError(engineErrorOf([&] {
                cursor->insert({{}, std::string("A-2"), {}, 1.0, 99.0});
              }),
              engine::kErrReadOnly, {"Field TOTAL cannot be modified.", file});
  engine::Row changed = r.values;
  changed[4] = 1.0;
  // An update that changes TOTAL is refused in the same way.
  expectError(engineErrorOf([&] { cursor->update(r, changed); }), engine::kErrReadOnly, {file});
  changed[4] = r.values[4];
  changed[3] = 4.0;
  // TOTAL is back to its old 12.5 while PRICE changes, so the update goes through.
  cursor->update(r, changed);  // the old computed value may stay in the row given
  // The table recomputes TOTAL as 5 * 4.0 = 20.
  EXPECT_EQ(testing_support::QueryText(dir / "Parts.db", "SELECT TOTAL = 20 FROM Parts"), "1");
  // A count of one shows the refused insert wrote nothing.
  EXPECT_EQ(testing_support::QueryText(dir / "Parts.db", "SELECT count(*) FROM Parts"), "1");
}

// One way of making a table read-only: either the file's permission bits or the mode the table is
// opened in.
struct ReadOnlyCase {
  const char* name;
  mode_t fileMode;
  engine::OpenMode openMode;
};

class ReadOnlyTable : public testing::TestWithParam<ReadOnlyCase> {};

// Tests run as root, whom permission bits do not stop: the cursor must look at them itself.
TEST_P(ReadOnlyTable, ReadsButRefusesChanges) {
  const ReadOnlyCase& c = GetParam();
  testing_support::TempDir dir;
  const fs::path file = dir / "T.db";
  ExecSql(file, "CREATE TABLE T(ID INTEGER PRIMARY KEY, NAME TEXT); INSERT INTO T VALUES (1, 'a'), (2, 'b')");
  // Sets the file's mode (0444 or 0644) before the table is opened.
  fs::permissions(file, static_cast<fs::perms>(c.fileMode));
  auto cursor = engine::Database::atFolder(dir.path()).openTable("T.db", c.openMode);
  EXPECT_FALSE(cursor->canModify());
  const std::vector<engine::Record> rows = cursor->first(5);
  ASSERT_EQ(rows.size(), 2u);

  // Insert, update, remove and lock must each fail with kErrReadOnly naming the file.
  const std::vector<std::function<void()>> changes = {
      [&] {
        cursor->insert({std::int64_t{3}, std::string("c")});
      },
      [&] {
        cursor->update(rows[0], {std::int64_t{1}, std::string("z")});
      },
      [&] { cursor->remove(rows[1]); },
      [&] { cursor->lock(rows[0].key); },
  };
  for (const auto& change : changes) {
    expectError(engineErrorOf(change), engine::kErrReadOnly, {file.string()});
  }
  // Both rows are still as inserted, so none of the refused changes reached the file.
  EXPECT_EQ(testing_support::QueryText(file, "SELECT group_concat(NAME) FROM T"), "a,b");
  // Checks every entry in the folder, including anything left by the refused lock call.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".lck") << "a read-only table makes no lock file";
  }
}

// The first case asks for ReadWrite on a 0444 file; the second opens a writable 0644 file in
// ReadOnly mode.
INSTANTIATE_TEST_SUITE_P(Modes, ReadOnlyTable,
                         testing::Values(ReadOnlyCase{"FileMode0444", 0444, engine::OpenMode::ReadWrite},
                                         ReadOnlyCase{"OpenedReadOnly", 0644, engine::OpenMode::ReadOnly}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
