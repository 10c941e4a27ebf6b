// A seeded random walk over the dataset's operations, checked after every step against a plain
// vector of the table's keys: the current key, its number, BOF, EOF and the records held.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dataset_fixture.h"

using core::TDataSetState;
using testing_support::TableFixture;

namespace {

// What the table and the dataset's position should be.
struct Model {
  // Ascending, as the table's key order; `current` is a 0-based index into it, so the dataset's
  // RecNo should be current + 1.
  std::vector<std::int64_t> ids;  // in key order
  std::map<std::int64_t, std::string> names;
  int current = 0;
  bool bof = true;
  bool eof = false;

  int Size() const { return static_cast<int>(ids.size()); }
  // After an operation that re-reads, the dataset is neither at BOF nor at EOF unless the table is
  // empty, in which case it is at both.
  void ReRead() { bof = eof = ids.empty(); }
  // lower_bound keeps `ids` sorted and the new record becomes current: for ids {10, 20, 30},
  // adding 25 makes current 2.
  void Add(std::int64_t id, const std::string& name) {
    auto at = std::lower_bound(ids.begin(), ids.end(), id);
    current = static_cast<int>(at - ids.begin());
    ids.insert(at, id);
    names[id] = name;
    ReRead();
  }
};

// Reads the ID held in buffer row `row` of the dataset's window, not necessarily the current
// record.
std::int64_t IdOf(core::TDataSet& ds, int row) {
  return std::get<std::int64_t>(ds.BufferValue(row, ds.FieldByName("ID")));
}

// Runs `steps` random operations on a table of `rows` records, comparing after each.
void Walk(unsigned seed, int rows, int steps) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The rows are inserted directly into the file as IDs 10, 20, …, 10·rows with names R1…; the
  // gaps of 10 leave room for new keys between existing ones.
  TableFixture f(0);
  testing_support::ExecSql(f.file(), "BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" +
                                         std::to_string(rows) +
                                         ") INSERT INTO T(ID, NAME) SELECT 10*x, 'R' || x FROM c; COMMIT;");
  Model m;
  for (int i = 1; i <= rows; ++i) {
    m.ids.push_back(10 * i);
    m.names[10 * i] = "R" + std::to_string(i);
  }
  // A data link on the source, so SetBufferCount can change how many records the dataset holds.
  core::TDataLink link;
  link.SetDataSource(&f.source());
  core::TDataSet& ds = f.table();
  ds.Open();
  m.eof = m.ids.empty();
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Draws from 1 to 10·rows+100 until it hits an unused ID; with 300 rows that is 1 to 3100, so a
  // new key can land before, between or after the existing ones.
  auto freshId = [&] {
    std::int64_t id;
    do {
      id = pick(1, 10 * rows + 100);
    } while (m.names.count(id) != 0);
    return id;
  };
  std::string last;
  for (int step = 0; step < steps; ++step) {
    // Fourteen values with MoveBy, insert/append, edit and buffer count taking two each; 13 falls
    // to Next.
    const int op = pick(0, 13);
    switch (op) {
      case 0:
        last = "First";
        ds.First();
        m.current = 0;
        m.bof = true;
        m.eof = m.ids.empty();
        break;
      case 1:
        last = "Last";
        ds.Last();
        m.current = std::max(0, m.Size() - 1);
        m.eof = true;
        m.bof = m.ids.empty();
        break;
      case 2:
      case 3: {
        // One move in four is a long jump of up to 40, the rest are steps of at most 2.
        const int d = pick(0, 3) == 0 ? pick(-40, 40) : pick(-2, 2);
        last = "MoveBy " + std::to_string(d);
        const int before = m.current;
        const int moved = ds.MoveBy(d);
        // A zero move, or a move further past the end already reached, changes nothing; otherwise
        // the target is clamped: with 300 records, current 298 and d = 5, target 303 gives current
        // 299, EOF and a move of 1.
        if (d != 0 && !(d > 0 && m.eof) && !(d < 0 && m.bof)) {
          m.bof = m.eof = false;
          const int target = m.current + d;
          m.current = std::clamp(target, 0, std::max(0, m.Size() - 1));
          m.eof = target > m.Size() - 1;
          m.bof = target < 0;
        }
        ASSERT_EQ(moved, m.current - before) << last;
        break;
      }
      case 4: {
        if (m.ids.empty()) {
          continue;
        }
        // Up to three past the last record, to try numbers beyond the end, which land on the last
        // record; asking for the current number leaves BOF and EOF as they were.
        const int r = pick(1, m.Size() + 3);
        last = "SetRecNo " + std::to_string(r);
        ds.SetRecNo(r);
        if (r != m.current + 1) {
          m.current = std::min(r, m.Size()) - 1;
          m.ReRead();
        }
        break;
      }
      case 5:
      case 6: {
        const bool append = op == 6;
        // Two of three inserts post; a cancel leaves the table unchanged, after an append on the
        // last record and after an insert where it was.
        const bool post = pick(0, 2) != 0;
        const std::int64_t id = freshId();
        last = std::string(append ? "Append" : "Insert") + (post ? " post " + std::to_string(id) : " cancel");
        append ? ds.Append() : ds.Insert();
        ds.FieldByName("ID")->SetValue(engine::Value{id});
        ds.FieldByName("NAME")->SetEditText("N" + std::to_string(id));
        if (post) {
          ds.Post();
          m.Add(id, "N" + std::to_string(id));
        } else {
          ds.Cancel();
          if (append) {
            m.current = std::max(0, m.Size() - 1);
          }
          m.ReRead();
        }
        break;
      }
      case 7:
      case 8: {
        if (m.ids.empty()) {
          continue;
        }
        // Kind 2 changes the key, so the record leaves its place in `ids` and is added at the
        // sorted place of its new key, which becomes current.
        const int kind = pick(0, 2);  // cancel, new name, new key
        last = "Edit " + std::to_string(kind);
        ds.Edit();
        const std::int64_t old = m.ids[m.current];
        if (kind == 0) {
          ds.FieldByName("NAME")->SetEditText("changed");
          ds.Cancel();
          m.ReRead();
        } else if (kind == 1) {
          ds.FieldByName("NAME")->SetEditText("E" + std::to_string(step));
          ds.Post();
          m.names[old] = "E" + std::to_string(step);
          m.ReRead();
        } else {
          const std::int64_t id = freshId();
          ds.FieldByName("ID")->SetValue(engine::Value{id});
          ds.Post();
          const std::string name = m.names[old];
          m.names.erase(old);
          m.ids.erase(m.ids.begin() + m.current);
          m.Add(id, name);
        }
        break;
      }
      case 9:
        if (m.ids.empty()) {
          continue;
        }
        last = "Delete";
        ds.Delete();
        m.names.erase(m.ids[m.current]);
        m.ids.erase(m.ids.begin() + m.current);
        // The record after the deleted one takes its index; deleting the last record moves current
        // to the new last one.
        m.current = std::min(m.current, std::max(0, m.Size() - 1));
        m.ReRead();
        break;
      case 10:
        last = "Refresh";
        ds.Refresh();
        m.ReRead();
        break;
      case 11:
      case 12: {
        // One count in five is 1 to 3, so very small windows are tried often; the position itself
        // must not change.
        const int count = pick(0, 4) == 0 ? pick(1, 3) : pick(1, 40);
        last = "BufferCount " + std::to_string(count);
        link.SetBufferCount(count);
        break;
      }
      default:
        last = "Next";
        ds.Next();
        // Next at EOF changes nothing; otherwise it moves one on, and from the last record it sets
        // EOF.
        if (!m.eof) {
          m.bof = false;
          m.eof = m.current + 1 >= m.Size();
          m.current = std::min(m.current + 1, std::max(0, m.Size() - 1));
        }
        break;
    }
    // Placed after the switch so it names the step just run; the operations that `continue` on an
    // empty table skip all the checks.
    SCOPED_TRACE("step " + std::to_string(step) + ": " + last);
    ASSERT_EQ(ds.BrokenInvariant(), "");
    ASSERT_EQ(ds.State(), TDataSetState::dsBrowse);
    ASSERT_EQ(ds.Bof(), m.bof);
    ASSERT_EQ(ds.Eof(), m.eof);
    ASSERT_EQ(ds.RecordCount(), m.Size());
    const int held = std::min(ds.BufferCount(), m.Size());
    ASSERT_EQ(ds.RecordsHeld(), held);
    if (m.ids.empty()) {
      continue;
    }
    ASSERT_EQ(IdOf(ds, ds.ActiveRecord()), m.ids[m.current]);
    ASSERT_EQ(ds.RecNo(), m.current + 1);
    ASSERT_EQ(ds.FieldByName("NAME")->DisplayText(), m.names[m.ids[m.current]]);
    // `start` is the model index of buffer row 0; the window must lie inside the table, and its
    // rows must be consecutive keys from `start`.
    const int start = m.current - ds.ActiveRecord();
    ASSERT_GE(start, 0);
    ASSERT_LE(start + held, m.Size());
    for (int row = 0; row < held; ++row) {
      ASSERT_EQ(IdOf(ds, row), m.ids[start + row]) << "row " << row;
    }
  }
}

// ALMAZI_MODEL_SEEDS=n walks n seeds instead of the few that CI runs.
int Seeds() {
  const char* env = std::getenv("ALMAZI_MODEL_SEEDS");
  // A value below 1 or not a number still walks one seed; unset walks two.
  return env != nullptr ? std::max(1, std::atoi(env)) : 2;
}

}  // namespace

TEST(WindowModel, ARandomWalkMatchesAVectorOfTheKeys) {
  for (int seed = 1; seed <= Seeds(); ++seed) {
    // 300 rows and 400 steps; the first walk with a fatal failure ends the test, so its seed is
    // the last one traced.
    Walk(static_cast<unsigned>(seed), 300, 400);
    if (HasFatalFailure()) {
      return;
    }
  }
}

TEST(WindowModel, ARandomWalkDownToAnEmptyTableAndBack) {
  // Few rows and many deletes reach the empty table and the one-record table often.
  for (int seed = 100; seed < 100 + Seeds(); ++seed) {
    // Seeds from 100 so these walks differ from those of the larger table.
    Walk(static_cast<unsigned>(seed), 4, 300);
    if (HasFatalFailure()) {
      return;
    }
  }
}
