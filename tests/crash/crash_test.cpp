// A writer process killed with SIGKILL at random moments, again and again, on one table file:
// after each kill the file is sound, every post that returned is there with its values, the
// post in flight is either wholly there or not at all, and no record is left locked.
//
// The writer is a child process running random edits, inserts, deletes and posts through the
// dataset; it logs each operation before it starts ("B ...") and after it returns ("E").
// The run lasts ALMAZI_CRASH_SECONDS (or --seconds=N), 20 seconds by default.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "data/core/exceptions.h"
#include "data/core/table.h"
#include "support/sqlite_file.h"

namespace {

using testing_support::AliasFolder;
using testing_support::ExecSql;

// Set in main from ALMAZI_CRASH_SECONDS and then from --seconds=, so the command line wins.
int g_seconds = 20;

constexpr int kInitialRows = 200;

// What a record holds: its NOTE is its NAME repeated up to noteLength characters, so that a
// record written in part shows.
struct Row {
  std::string name;
  std::int64_t qty = 0;
  std::size_t noteLength = 0;
  // Compares the note by its length alone; ReadFile checks separately that the text is the name
  // repeated.
  bool operator==(const Row&) const = default;
};

// Example: name "init3" with length 12 gives "init3init3in".
std::string NoteOf(const std::string& name, std::size_t length) {
  std::string note;
  while (note.size() < length) {
    note += name;
  }
  note.resize(length);
  return note;
}

std::string Describe(const std::optional<Row>& row) {
  if (!row) {
    return "(absent)";
  }
  return row->name + " " + std::to_string(row->qty) + " note of " + std::to_string(row->noteLength);
}

// ---- the writer (child process) ----

class Writer {
 public:
  // Each cycle's writer gets a different, repeatable seed: run 1 uses 7936.
  Writer(int run, int logFd) : run_(run), logFd_(logFd), random_(static_cast<unsigned>(run) * 7919u + 17u) {}

  // Loops until the parent kills it; an exception is logged as an X line and the child exits with
  // 3, which the parent reports as a writer that stopped by itself.
  [[noreturn]] void Run() {
    try {
      table_.SetDatabaseName("CRASHDB");
      table_.SetTableName("T.db");
      table_.Open();
      for (int step = 0;; ++step) {
        Step(step);
      }
    } catch (const std::exception& e) {
      Log(std::string("X ") + e.what() + "\n");
    }
    _exit(3);
  }

 private:
  // By roll: below 45 an edit; then a delete when more than 50 records remain and the roll is
  // below 60 or there are over 400; then an insert when the roll is below 90 or 50 or fewer
  // remain; otherwise an edit that is cancelled.
  void Step(int step) {
    const std::int64_t count = table_.RecordCount();
    const int roll = Uniform(0, 99);
    if (count > 0) {
      table_.MoveBy(Uniform(-40, 40));
    }
    // Half the notes are at most 64 characters and half reach 30000, so both short and long
    // records are posted when the kill comes.
    const Row row{"r" + std::to_string(run_) + "s" + std::to_string(step), run_ * 100000 + step,
                  static_cast<std::size_t>(Uniform(0, 1) == 0 ? Uniform(0, 64) : Uniform(0, 30000))};
    if (count > 0 && roll < 45) {
      table_.Edit();
      const std::int64_t id = std::get<std::int64_t>(table_.FieldByName("ID")->Value());
      Fill(row);
      Posted("U " + std::to_string(id), row, [&] { table_.Post(); });
    } else if (count > 0 && (roll < 60 || count > 400) && count > 50) {
      const std::int64_t id = std::get<std::int64_t>(table_.FieldByName("ID")->Value());
      Log("B D " + std::to_string(id) + "\n");
      table_.Delete();
      Log("E\n");
    } else if (roll < 90 || count <= 50) {
      // With IDs up to 200 at the start and run·100000+step+1000 afterwards, new IDs never repeat
      // while a run stays below 99000 steps.
      const std::int64_t id = std::int64_t{run_} * 100000 + step + 1000;
      Uniform(0, 1) == 0 ? table_.Insert() : table_.Append();
      table_.FieldByName("ID")->SetValue(engine::Value{id});
      Fill(row);
      Posted("I " + std::to_string(id), row, [&] { table_.Post(); });
    } else if (count > 0) {
      table_.Edit();
      Fill(row);
      table_.Cancel();
    }
  }

  void Fill(const Row& row) {
    table_.FieldByName("NAME")->SetValue(engine::Value{row.name});
    table_.FieldByName("QTY")->SetValue(engine::Value{row.qty});
    table_.FieldByName("NOTE")->SetValue(engine::Value{NoteOf(row.name, row.noteLength)});
  }

  template <typename Post>
  void Posted(const std::string& what, const Row& row, Post post) {
    // The line is what ReadLog parses word by word: kind, ID, name, quantity and note length;
    // names hold no spaces, so each word reads back whole.
    Log("B " + what + " " + row.name + " " + std::to_string(row.qty) + " " + std::to_string(row.noteLength) + "\n");
    post();
    Log("E\n");
  }

  // An unbuffered write to the descriptor, so a line that returned is in the file whatever moment
  // the kill comes; a short write ends the child with 4.
  void Log(const std::string& line) {
    if (write(logFd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      _exit(4);
    }
  }

  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  int run_;
  int logFd_;
  std::mt19937 random_;
  core::TTable table_{"Table1"};
};

// ---- the checks (parent) ----

using Model = std::map<std::int64_t, Row>;

struct Operation {
  char kind = 0;  // 'U', 'I' or 'D'
  std::int64_t id = 0;
  Row row;
};

// The operations a writer's log records: those that returned, then the one in flight, if any.
struct WriterLog {
  std::vector<Operation> returned;
  std::optional<Operation> inFlight;
  std::string error;
};

// A B line makes its operation the one in flight, replacing any before it; an E moves it to
// `returned`; an X keeps the error text. Example: "B U 5 …", "E", "B I 101003 …" gives one
// returned update and an insert in flight.
WriterLog ReadLog(const std::filesystem::path& file) {
  WriterLog log;
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With no newline at all, rfind gives npos and npos + 1 is 0, so nothing is read.
  std::istringstream lines(content.substr(0, content.rfind('\n') + 1));  // a line cut by the kill is not there
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "B") {
      Operation op;
      words >> op.kind >> op.id;
      if (op.kind != 'D') {
        words >> op.row.name >> op.row.qty >> op.row.noteLength;
      }
      log.inFlight = op;
    } else if (tag == "E" && log.inFlight) {
      log.returned.push_back(*log.inFlight);
      log.inFlight.reset();
    } else if (tag == "X") {
      log.error = line;
    }
  }
  return log;
}

// An insert and an update both set the record's row, so one code path serves both.
void Apply(Model& model, const Operation& op) {
  if (op.kind == 'D') {
    model.erase(op.id);
  } else {
    model[op.id] = op.row;
  }
}

std::optional<Row> Find(const Model& model, std::int64_t id) {
  auto it = model.find(id);
  return it == model.end() ? std::nullopt : std::optional<Row>(it->second);
}

// The file's records, checked sound; opening it rolls back what the kill left half done.
Model ReadFile(const std::filesystem::path& file) {
  // A fresh connection, so the kill's half-done transaction is rolled back here; the 5 s busy
  // timeout waits for a lock and then reports SQLITE_BUSY.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  Model rows;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  std::string verdict;
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    verdict += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);  // SQLITE_BUSY: a lock outlived its writer
  sqlite3_finalize(st);
  EXPECT_EQ(verdict, "ok");
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT ID, NAME, QTY, NOTE FROM T ORDER BY ID", -1, &st, nullptr), SQLITE_OK);
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    Row row;
    row.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    row.qty = sqlite3_column_int64(st, 2);
    const char* note = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    // A NULL note reads as empty, which matches a note of length 0.
    const std::string noteText = note != nullptr ? note : "";
    row.noteLength = noteText.size();
    EXPECT_EQ(noteText, NoteOf(row.name, row.noteLength))
        << "record " << sqlite3_column_int64(st, 0) << " half-written";
    rows[sqlite3_column_int64(st, 0)] = row;
  }
  EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

// Every record can be locked again: a lock that outlived its process would refuse the edit.
void ExpectNoLockLeft() {
  // The first record that refuses the edit is reported and the walk stops there.
  core::TTable table("Table1");
  table.SetDatabaseName("CRASHDB");
  table.SetTableName("T.db");
  table.Open();
  for (table.First(); !table.Eof(); table.Next()) {
    try {
      table.Edit();
      table.Cancel();
    } catch (const core::EDatabaseError& e) {
      ADD_FAILURE() << "record " << std::get<std::int64_t>(table.FieldByName("ID")->Value()) << ": " << e.what();
      return;
    }
  }
}

TEST(Crash, AKilledWriterLeavesEveryReturnedPostAndNothingHalfWritten) {
  AliasFolder folder("CRASHDB");
  const std::filesystem::path file = folder / "T.db";
  // The 200 starting rows go in one transaction and into the model; note length is id·37 mod 5000,
  // so id 200 gets 2400.
  std::string seed = "BEGIN; CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), QTY INTEGER, NOTE TEXT);";
  Model model;
  for (int id = 1; id <= kInitialRows; ++id) {
    const Row row{"init" + std::to_string(id), id, static_cast<std::size_t>(id * 37 % 5000)};
    model[id] = row;
    seed += "INSERT INTO T VALUES (" + std::to_string(id) + ", '" + row.name + "', " + std::to_string(row.qty) + ", '" +
            NoteOf(row.name, row.noteLength) + "');";
  }
  ExecSql(file, seed + "COMMIT;");

  std::mt19937 random(20261216);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(g_seconds);
  int cycles = 0, returned = 0, inFlight = 0, inFlightDone = 0;
  // Stops at the first failed cycle, so later cycles do not bury it.
  while (std::chrono::steady_clock::now() < end && !testing::Test::HasFailure()) {
    ++cycles;
    const std::filesystem::path logFile = folder / ("writer" + std::to_string(cycles) + ".log");
    // Opened before fork so the child inherits the descriptor; the parent closes its own copy
    // right after.
    const int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
    ASSERT_GE(logFd, 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Writer(cycles, logFd).Run();
    }
    close(logFd);
    // Kills 5 to 400 ms in, so some kills land while the writer is still opening the table and
    // others mid-post.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 400)(random)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const WriterLog log = ReadLog(logFile);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself (status " << status << "): " << log.error;

    // Posts that returned must all be in the file, so they enter the model before it is compared.
    for (const Operation& op : log.returned) {
      Apply(model, op);
    }
    returned += static_cast<int>(log.returned.size());
    const Model file_rows = ReadFile(file);
    Model done = model;
    // The file must hold the in-flight record either as the model has it (undone) or as the
    // operation left it (done); a delete in flight is done when the record is gone.
    if (log.inFlight) {
      ++inFlight;
      Apply(done, *log.inFlight);
      const std::int64_t id = log.inFlight->id;
      const std::optional<Row> found = Find(file_rows, id);
      EXPECT_TRUE(found == Find(model, id) || found == Find(done, id))
          << "cycle " << cycles << ": the post in flight on record " << id
          << " is neither undone nor done: " << Describe(found);
      // Once the operation is seen done, the model takes it, so the next cycle starts from the
      // file's contents.
      if (found == Find(done, id) && found != Find(model, id)) {
        ++inFlightDone;
        model = done;
      }
    }
    // Checked both ways: each model record is in the file with the same values, and the file holds
    // no record the model lacks.
    for (const auto& [id, row] : model) {
      EXPECT_EQ(Describe(Find(file_rows, id)), Describe(row)) << "cycle " << cycles << ", record " << id;
    }
    for (const auto& [id, row] : file_rows) {
      EXPECT_TRUE(model.count(id) != 0) << "cycle " << cycles << ": record " << id << " should not be there";
    }
    ExpectNoLockLeft();
    std::filesystem::remove(logFile);
  }
  std::printf(
      "crash test: %d kills in %d s, %d posts returned before a kill, %d killed in flight (%d of them "
      "committed), %zu records at the end\n",
      cycles, g_seconds, returned, inFlight, inFlightDone, model.size());
  // A run whose writers never returned a post would pass every check without showing anything.
  EXPECT_GT(returned, 0) << "no post returned before a kill: the writers did nothing";
}

}  // namespace

int main(int argc, char** argv) {
  // Runs first and removes the gtest flags from argv, leaving --seconds= for the loop below.
  testing::InitGoogleTest(&argc, argv);
  if (const char* env = std::getenv("ALMAZI_CRASH_SECONDS")) {
    g_seconds = std::atoi(env);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]).rfind("--seconds=", 0) == 0) {
      // "--seconds=" is 10 characters, so the number starts right after them.
      g_seconds = std::atoi(argv[i] + 10);
    }
  }
  return RUN_ALL_TESTS();
}
