// Encrypted table files: each format opens with the right password, given through the password
// prompt; a wrong one is asked again; Cancel is the engine's error; a damaged clear file is
// never taken as encrypted; the query reads the file with the same key without asking.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <thread>

#include "engine/database.h"
#include "engine/password_prompt.h"
#include "engine/query_statement.h"
#include "engine/table_reader.h"
#include "engine_test_support.h"
#include "support/encrypted_file.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine_test::engineErrorOf;
using engine_test::expectError;
using testing_support::ExecKeyed;

constexpr const char* kPassword = "c0rrect horse";
constexpr const char* kTable =
    "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INTEGER);"
    "INSERT INTO ALMAZI VALUES (1, 'Koh-i-Noor', 1304), (2, 'Hope', 1666), (3, 'Cullinan', 1905);";

// The user at the prompt: answers with the passwords queued, in turn, then cancels.
class EncryptedTable : public testing::Test {
 protected:
  void SetUp() override {
    engine::forgetPasswords();
    engine::setPasswordPrompt([this](const engine::PasswordRequest& request, engine::Secret& password) {
      asked.push_back(request);
      if (answers.empty()) {
        return false;
      }
      password = engine::Secret(answers.front());
      answers.pop_front();
      return true;
    });
  }
  void TearDown() override {
    engine::setPasswordPrompt({});
    engine::forgetPasswords();
  }

  std::unique_ptr<engine::Cursor> open() const {
    return engine::Database::atFolder(dir_.path()).openTable("Almazi.db");
  }
  fs::path file() const { return dir_ / "Almazi.db"; }

  testing_support::TempDir dir_;
  std::deque<std::string> answers;
  std::vector<engine::PasswordRequest> asked;
};

struct Format {
  const char* name;
  const char* cipher;
};

class EachFormat : public EncryptedTable, public testing::WithParamInterface<Format> {};

// An edit keeps the file's format and key: it reads back as written in the fixture's format.
// The count of an encrypted table is never cached; a clear table's is, in the same folder.
TEST_P(EachFormat, TheRightPasswordOpensItAndAnEditKeepsItsFormat) {
  testing_support::TempDir cache;
  const engine_test::ScopedEnv env{{"XDG_CACHE_HOME", cache.path().string()}};
  ExecKeyed(file(), GetParam().cipher, kPassword, kTable);
  answers = {kPassword};
  {
    auto table = open();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].table, "Almazi.db");
    EXPECT_FALSE(asked[0].refused);
    engine_test::finishBackgroundWork(*table);
    EXPECT_EQ(table->recordCount(), 3);
    const std::vector<engine::Record> rows = table->first(3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(std::get<std::string>(rows[1].values[1]), "Hope");
    engine::Row changed = rows[1].values;
    changed[1] = std::string("Hope Diamond");
    table->update(rows[1], changed);
    table->insert({std::int64_t{4}, std::string("Regent"), std::int64_t{1698}});
  }
  EXPECT_EQ(ExecKeyed(file(), GetParam().cipher, kPassword, "SELECT NAME FROM ALMAZI WHERE ID = 2"), "Hope Diamond");
  EXPECT_EQ(ExecKeyed(file(), GetParam().cipher, kPassword, "PRAGMA integrity_check"), "ok");
  const std::string bytes = testing_support::FileBytes(file());
  EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
  EXPECT_EQ(bytes.find("Regent"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(cache.path())) << "nothing of an encrypted table is cached";

  testing_support::ExecSql(dir_ / "Clear.db",
                           "CREATE TABLE Clear(ID INTEGER PRIMARY KEY); INSERT INTO Clear VALUES (1)");
  engine_test::finishBackgroundWork(*engine::Database::atFolder(dir_.path()).openTable("Clear.db"));
  EXPECT_FALSE(fs::is_empty(cache.path())) << "the clear table's count is, so the check above can fail";
}

INSTANTIATE_TEST_SUITE_P(Formats, EachFormat,
                         testing::Values(Format{"SqlCipher4", testing_support::kSqlCipher4},
                                         Format{"SqlCipher3", testing_support::kSqlCipher3},
                                         Format{"LibraryDefault", testing_support::kLibraryDefault}),
                         [](const auto& info) { return std::string(info.param.name); });

// A wrong password is asked again, saying so; the session's passwords are tried first, so a
// second open of the table asks nothing.
TEST_F(EncryptedTable, AWrongPasswordIsAskedAgainAndTheRightOneIsKeptForTheSession) {
  ExecKeyed(file(), testing_support::kSqlCipher4, kPassword, kTable);
  answers = {"wrong", "", kPassword};
  EXPECT_EQ(open()->first(5).size(), 3u);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_FALSE(asked[0].refused);
  EXPECT_TRUE(asked[1].refused);
  EXPECT_TRUE(asked[2].refused);
  EXPECT_EQ(open()->first(5).size(), 3u);
  EXPECT_EQ(asked.size(), 3u) << "asked again for a password the session holds";
}

TEST_F(EncryptedTable, CancelRaisesTheEnginesErrorNamingTheFileAndNoPassword) {
  ExecKeyed(file(), testing_support::kLibraryDefault, kPassword, kTable);
  answers = {"wrong"};
  const engine::EngineError e = engineErrorOf([&] { open(); });
  expectError(e, engine::kErrNoRights, {"The table is encrypted and no password given opened it.", file().string()});
  EXPECT_EQ(e.text().find("wrong"), std::string::npos);
  EXPECT_EQ(asked.size(), 2u);
  engine::setPasswordPrompt({});  // no prompt at all: the same error
  expectError(engineErrorOf([&] { open(); }), engine::kErrNoRights, {"encrypted"});
}

// Files SQLite cannot read that are not encrypted: the damage error, and no prompt.
TEST_F(EncryptedTable, ADamagedOrForeignFileIsAnErrorWithoutAPrompt) {
  testing_support::ExecSql(file(), kTable);
  std::string bytes = testing_support::FileBytes(file());
  for (size_t i = 16; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7919) >> 3);  // SQLite's header, then noise
  }
  const std::vector<std::string> damaged = {bytes, std::string(8192, 'Z'), "ID;NAME\n1;Hope\n"};
  for (const std::string& content : damaged) {
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << content;
    expectError(engineErrorOf([&] { open(); }), engine::kErrNotADatabase, {"not a database", file().string()});
  }
  EXPECT_TRUE(asked.empty());
}

// The query attaches the table's file with the key that opened the table, without asking; a
// query alone asks as the table would.
TEST_F(EncryptedTable, TheQueryReadsTheFileWithTheTablesKeyWithoutAsking) {
  ExecKeyed(file(), testing_support::kSqlCipher3, kPassword, kTable);
  testing_support::ExecSql(dir_ / "Clear.db", "CREATE TABLE Clear(N INTEGER); INSERT INTO Clear VALUES (2)");
  answers = {kPassword};
  const engine::Database database = engine::Database::atFolder(dir_.path());
  auto table = database.openTable("Almazi.db");
  ASSERT_EQ(asked.size(), 1u);
  engine::QueryStatement query(database, "Select NAME from ALMAZI, Clear where ID = N and YEAR_1>1850 or ID = 3");
  const std::vector<engine::Record> rows = query.open()->first(5);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::get<std::string>(rows[0].values[0]), "Cullinan");
  EXPECT_EQ(asked.size(), 1u);

  engine::forgetPasswords();
  answers = {"wrong", kPassword};
  engine::QueryStatement alone(database, "Select count(*) from ALMAZI");
  EXPECT_EQ(std::get<std::int64_t>(alone.open()->first(1)[0].values[0]), 3);
  EXPECT_EQ(asked.size(), 3u);
}

// A find or an export reads the open table's file on a worker thread with the key that opened
// the table, and never asks there: with no key of the session for it, the engine's error.
TEST_F(EncryptedTable, AReaderOnAnotherThreadUsesTheTablesKeyWithoutAsking) {
  ExecKeyed(file(), testing_support::kSqlCipher4, kPassword, kTable);
  answers = {kPassword};
  const engine::Database database = engine::Database::atFolder(dir_.path());
  auto table = database.openTable("Almazi.db");
  const engine::ReaderSource source = engine::readerSource(database, "Almazi.db");
  std::int64_t rows = 0;
  std::thread([&] {
    engine::openTableReader(source)->forEachRow([&](const engine::Row&) { return ++rows, true; });
  }).join();
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(asked.size(), 1u);

  engine::forgetPasswords();
  answers = {kPassword};
  std::optional<engine::EngineError> error;
  std::thread([&] {
    try {
      engine::openTableReader(source);
    } catch (const engine::EngineError& e) {
      error = e;
    }
  }).join();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code(), engine::kErrNoRights);
  EXPECT_EQ(asked.size(), 1u) << "a reader never asks";
}

}  // namespace
