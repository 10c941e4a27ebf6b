// Find and export on a reader of their own, on each driver: the match as the grid shows the
// fields (on the server, as SQL the server runs), the outcomes at the ends, the interruption of
// a long search, and the CSV of the server's table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "data/core/csv_export.h"
#include "data/core/reader_source.h"
#include "data/core/table_find.h"
#include "dataset_fixture.h"
#include "engine/engine_error.h"

using core::TFindDirection;
using core::TFindOutcome;
using core::TFindScope;
using engine::MatchPart;
using testing_support::Driver;
using testing_support::DriverTest;

namespace {

constexpr const char* kSchema = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), QTY INTEGER, OK BOOLEAN)";
constexpr const char* kRows =
    "INSERT INTO T (ID, NAME, QTY, OK) VALUES (1, 'alpha', 10, false), (2, 'éclat', 25, false), "
    "(3, 'beta', 125, true), (4, 'ÉCLATANT', 7, false), (5, 'Gamma', 250, false)";

// Parameterized by driver through DriverTest, so each test runs once on SQLite and once on the
// server; reader_ is the separate reader that every search and export in these tests runs on.
class TableFind : public DriverTest {
 protected:
  // Creates the table, inserts the five rows, opens the dataset and only then opens the reader on
  // the table's source, so the reader sees all five rows.
  testing_support::TableFixture& Open() {
    auto& f = Make(0, kSchema);
    f.exec(kRows);
    f.table().Open();
    reader_ = engine::openTableReader(core::ReaderSourceOf(f.table()));
    return f;
  }
  // Steps from the first record with Next until ID shows `id`, so `id` must be one of the table's
  // IDs.
  void GoTo(testing_support::TableFixture& f, int id) {
    f.table().First();
    while (f.table().FieldByName("ID")->DisplayText() != std::to_string(id)) {
      f.table().Next();
    }
  }
  // A search starts at the dataset's current record in `field`; by default it ignores case, looks
  // in the current column only, goes forward and does not restart from the first record.
  TFindOutcome Find(testing_support::TableFixture& f, const char* field, const std::string& text, MatchPart part,
                    bool matchCase = false, TFindScope scope = TFindScope::fsCurrentColumn,
                    TFindDirection direction = TFindDirection::fdForward, bool fromStart = false) {
    core::TFindOptions options{text, part, matchCase, scope};
    core::TFindSearch search(f.table(), f.table().FieldByName(field), options, direction, fromStart);
    return search.Run(*reader_);
  }
  std::unique_ptr<engine::TableReader> reader_;
};

// Each case first moves to its own start record, so one case's result never becomes the next
// case's starting point.
TEST_P(TableFind, MatchesTheDisplayTextWithUnicodeCaseFolding) {
  auto& f = Open();
  struct Case {
    const char* what;
    int from;
    const char* field;
    const char* text;
    MatchPart part;
    bool matchCase;
    TFindScope scope;
    TFindDirection direction;
    // `found` is the ID the search should land on, and `foundField` is the column whose index the
    // outcome should report.
    int found;  // 0: none
    const char* foundField;
  };
  const TFindScope cur = TFindScope::fsCurrentColumn;
  const TFindScope all = TFindScope::fsAllColumns;
  const TFindDirection fwd = TFindDirection::fdForward;
  const TFindDirection back = TFindDirection::fdBackward;
  // The start record itself is skipped: starting on 3 (QTY 125, which contains "25"), the search
  // still lands on 5 (250); with match case "ÉCLAT" skips 'éclat' and finds 4; "250" typed in NAME
  // with all columns matches row 5's QTY.
  const std::vector<Case> cases = {
      {"folding finds the other case", 1, "NAME", "ÉCLAT", MatchPart::AnyPart, false, cur, fwd, 2, "NAME"},
      {"and goes on past it", 2, "NAME", "éclat", MatchPart::AnyPart, false, cur, fwd, 4, "NAME"},
      {"match case", 1, "NAME", "ÉCLAT", MatchPart::AnyPart, true, cur, fwd, 4, "NAME"},
      {"backward", 5, "NAME", "ÉCLAT", MatchPart::StartOfField, false, cur, back, 4, "NAME"},
      {"whole field", 1, "NAME", "éclat", MatchPart::WholeField, false, cur, fwd, 2, "NAME"},
      {"a number as shown", 1, "QTY", "125", MatchPart::WholeField, false, cur, fwd, 3, "QTY"},
      {"a number's digits", 3, "QTY", "25", MatchPart::AnyPart, false, cur, fwd, 5, "QTY"},
      {"a logical as shown", 1, "OK", "true", MatchPart::WholeField, false, cur, fwd, 3, "OK"},
      {"all columns", 1, "NAME", "250", MatchPart::AnyPart, false, all, fwd, 5, "QTY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GoTo(f, c.from);
    const TFindOutcome outcome = Find(f, c.field, c.text, c.part, c.matchCase, c.scope, c.direction);
    ASSERT_EQ(outcome.kind, TFindOutcome::Found);
    // The outcome carries a key rather than moving the dataset, so GotoKey is what positions the
    // table for the ID and field checks.
    ASSERT_TRUE(f.table().GotoKey(outcome.key));
    EXPECT_EQ(f.table().FieldByName("ID")->DisplayText(), std::to_string(c.found));
    EXPECT_EQ(f.table().Fields(outcome.fieldIndex), f.table().FieldByName(c.foundField));
  }
}

// From 4, "alpha" exists only behind the search (row 1), so going forward hits the end; starting
// from the first record finds it, and "zeta", which no row holds, is NotFound instead.
TEST_P(TableFind, TheEndIsToldApartFromNothingFound) {
  auto& f = Open();
  GoTo(f, 4);
  EXPECT_EQ(Find(f, "NAME", "alpha", MatchPart::AnyPart).kind, TFindOutcome::EndReached);
  EXPECT_EQ(Find(f, "NAME", "alpha", MatchPart::AnyPart, false, TFindScope::fsCurrentColumn,
                 TFindDirection::fdForward, true)
                .kind,
            TFindOutcome::Found);
  EXPECT_EQ(Find(f, "NAME", "zeta", MatchPart::AnyPart).kind, TFindOutcome::NotFound);
  // The current record alone matches: the search wraps to it.
  EXPECT_EQ(Find(f, "NAME", "ÉCLATANT", MatchPart::WholeField, true).kind, TFindOutcome::EndReached);
}

// 1.5 million rows with text that no column holds, over all columns, so the search is still
// running when it is interrupted 150 ms later.
TEST_P(TableFind, InterruptStopsALongSearch) {
  auto& f = Make(0, kSchema);
  // SQLite has no generate_series, so a recursive CTE builds the same rows; its OK column takes 0
  // where the server takes false.
  f.exec(GetParam() == Driver::Sqlite
             ? "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 1500000) "
               "INSERT INTO T SELECT x, 'name ' || x, x, 0 FROM c"
             : "INSERT INTO T SELECT x, 'name ' || x, x, false FROM generate_series(1, 1500000) x");
  f.table().Open();
  reader_ = engine::openTableReader(core::ReaderSourceOf(f.table()));
  core::TFindOptions options{"not there", MatchPart::AnyPart, false, TFindScope::fsAllColumns};
  core::TFindSearch search(f.table(), f.table().FieldByName("NAME"), options, TFindDirection::fdForward, false);
  // The search runs on another thread; an engine error with kErrInterrupted becomes "interrupted",
  // and any other error returns its own text so the final check shows it.
  auto running = std::async(std::launch::async, [&] {
    try {
      search.Run(*reader_);
      return std::string("ran to its end");
    } catch (const engine::EngineError& e) {
      return e.code() == engine::kErrInterrupted ? std::string("interrupted") : std::string(e.what());
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // A search already finished at this point could not show that interrupt stops it, so the test
  // stops here.
  ASSERT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the search was too short";
  const auto stopping = std::chrono::steady_clock::now();
  // Called from this thread while the other is inside Run; the search must then end within 500 ms.
  reader_->interrupt();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(500));
  EXPECT_EQ(running.get(), "interrupted");
  // The next one runs once the interruption is cleared.
  reader_->clearInterrupt();
  GoTo(f, 1);
  // A whole-field search from record 1 for "name 2" finds record 2, showing the reader searches
  // normally again.
  EXPECT_EQ(Find(f, "NAME", "name 2", MatchPart::WholeField).kind, TFindOutcome::Found);
}

// Row 0 is inserted after the reader was opened, yet it is exported first, so the export reads the
// table's rows in key order at the time it runs.
TEST_P(TableFind, ExportWritesTheTableInKeyOrder) {
  auto& f = Open();
  f.exec("INSERT INTO T (ID, NAME, QTY, OK) VALUES (0, 'a \"q\", b', NULL, NULL)");
  testing_support::TempDir dir;
  const auto csv = dir / "t.csv";
  core::ExportTableCsv(*reader_, csv);
  std::FILE* in = std::fopen(csv.c_str(), "rb");
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), in));
  std::fclose(in);
  // The server folds unquoted names to lower case.
  const std::string header = GetParam() == Driver::Sqlite ? "ID,NAME,QTY,OK" : "id,name,qty,ok";
  // Lines end in CRLF; the name holding a comma and quotes is quoted with its quotes doubled;
  // NULLs are empty fields; logicals are written True and False.
  EXPECT_EQ(text,
            header + "\r\n0,\"a \"\"q\"\", b\",,\r\n1,alpha,10,False\r\n2,éclat,25,False\r\n3,beta,125,True\r\n"
            "4,ÉCLATANT,7,False\r\n5,Gamma,250,False\r\n");
}

// DriverName gives each instance a readable suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Drivers, TableFind, testing::Values(Driver::Sqlite, Driver::Postgres),
                         testing_support::DriverName);

}  // namespace
