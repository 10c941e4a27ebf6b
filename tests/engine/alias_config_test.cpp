/*
 * Tests how database aliases are found and checked: which INI file is in force, how its sections
 * and keys are read, what each malformed file reports, how server aliases keep their settings, and
 * when the built-in STANDARD2 alias seeds its sample table. Each test gets a fixture that points
 * HOME and the XDG folders into a fresh temporary root and unsets DBENGINE_CONFIG. A ScopedEnv
 * declared inside a test overrides variables until the test ends. Tests that expect no file at
 * all, or the default alias, skip when a system-wide /etc/dbengine/aliases.ini exists.
 */
#include "engine/alias_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "engine/engine_error.h"
#include "engine_test_support.h"
#include "support/sqlite_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using engine_test::engineErrorOf;
using engine_test::expectError;
using engine_test::ScopedEnv;

// Parent folders are made first so that tests can write straight into nested config paths. The
// whole std::string is streamed, so NUL bytes in content reach the file. An existing file is
// truncated, which lets a test rewrite the user file once per case.
void writeFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << content;
}

// Every lookup starts from a private home: its own XDG folders and no DBENGINE_CONFIG.
class AliasConfig : public testing::Test {
 protected:
  // The user's file as found through XDG_CONFIG_HOME, which env_ sets to root_/config.
  fs::path userConfig() const { return root_ / "config" / "dbengine" / "aliases.ini"; }
  fs::path dataHome() const { return root_ / "data"; }
  // The sample table that the default STANDARD2 alias is expected to create under XDG_DATA_HOME.
  fs::path standard2Table() const { return dataHome() / "dbengine" / "STANDARD2" / "Almazi.db"; }
  void skipIfSystemConfig() {
    if (fs::exists("/etc/dbengine/aliases.ini")) {
      GTEST_SKIP() << "/etc/dbengine/aliases.ini exists on this machine";
    }
  }

  // Declared before env_ because env_'s initializer reads root_, and members are built in
  // declaration order. env_ is therefore destroyed first, before root_ goes.
  testing_support::TempDir root_;
  ScopedEnv env_{{"HOME", (root_ / "home").string()},
                 {"XDG_CONFIG_HOME", (root_ / "config").string()},
                 {"XDG_DATA_HOME", dataHome().string()},
                 {"DBENGINE_CONFIG", std::nullopt}};
};

// With no DBENGINE_CONFIG the user file is in force; once DBENGINE_CONFIG names a file, that file
// wins even though the user file still exists.
TEST_F(AliasConfig, NamedFileComesBeforeTheUserFile) {
  fs::create_directories(root_ / "a");
  fs::create_directories(root_ / "b");
  writeFile(userConfig(), "[DB]\npath = " + (root_ / "a").string() + "\n");
  EXPECT_EQ(engine::configFilePath(), userConfig());
  EXPECT_EQ(engine::findAlias("DB")->path, root_ / "a");

  const fs::path named = root_ / "named.ini";
  writeFile(named, "[DB]\npath = " + (root_ / "b").string() + "\n");
  ScopedEnv config{{"DBENGINE_CONFIG", named.string()}};
  EXPECT_EQ(engine::configFilePath(), named);
  EXPECT_EQ(engine::findAlias("DB")->path, root_ / "b");
}

// Having no file is not an error: both lookups simply return nothing.
TEST_F(AliasConfig, NoFileMeansNoAliases) {
  skipIfSystemConfig();
  EXPECT_FALSE(engine::configFilePath().has_value());
  EXPECT_FALSE(engine::findAlias("DB").has_value());
}

TEST_F(AliasConfig, ReadsSectionsWithoutRegardToCase) {
  fs::create_directories(userConfig().parent_path() / "tables");
  fs::create_directories(root_ / "other");
  writeFile(userConfig(),
            "; aliases\n"
            "# of this machine\n"
            "\n"
            "[Other]\n"
            "path = " +
                (root_ / "other").string() +
                "\n"
                "  [MyDb]  \n"
                "  Path =  tables  \n"
                "DRIVER = SQLite\n");
  std::optional<engine::AliasDefinition> def = engine::findAlias("mydb");
  ASSERT_TRUE(def.has_value());
  EXPECT_EQ(def->name, "MyDb");
  EXPECT_EQ(def->driver, "sqlite");
  EXPECT_EQ(def->path, userConfig().parent_path() / "tables");  // relative to the file's folder
  EXPECT_EQ(def->source, userConfig().string() + ", line 6");
  EXPECT_EQ(engine::findAlias("OTHER")->path, root_ / "other");
  EXPECT_FALSE(engine::findAlias("third").has_value());
}

// One malformed-file case: name is the test suffix, what is the text the error must contain.
struct ConfigFault {
  const char* name;
  std::optional<std::string> content;  // nothing: the named file does not exist
  int line;                            // 0: the fault concerns the whole file
  const char* what;
};

// Takes the private-home fixture and adds a ConfigFault parameter.
class AliasConfigFault : public AliasConfig, public testing::WithParamInterface<ConfigFault> {};

TEST_P(AliasConfigFault, NamesFileLineAndFault) {
  const ConfigFault& c = GetParam();
  const fs::path file = root_ / "cfg" / "aliases.ini";
  // The folder "existing" lets "path = existing" resolve, relative to the file's folder, so that
  // each case fails only on its own fault.
  fs::create_directories(root_ / "cfg" / "existing");
  // A case without content leaves the named file absent.
  if (c.content) {
    writeFile(file, *c.content);
  }
  ScopedEnv config{{"DBENGINE_CONFIG", file.string()}};
  std::vector<std::string> fragments{file.string(), c.what};
  if (c.line > 0) {
    fragments.push_back(file.string() + ", line " + std::to_string(c.line));
  }
  expectError(engineErrorOf([] { engine::resolveAlias("DB"); }), engine::kErrConfig, fragments);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AliasConfigFault,
    testing::Values(ConfigFault{"MissingNamedFile", std::nullopt, 0, "Cannot read"},
                    ConfigFault{"NeitherSectionNorKey", "[DB]\npath = existing\njust words\n", 3, "Syntax error"},
                    ConfigFault{"KeyBeforeSection", "# first\npath = existing\n[DB]\n", 2, "before any"},
                    ConfigFault{"EmptySectionName", "[ ]\npath = existing\n", 1, "names no alias"},
                    ConfigFault{"NoPath", "\n[DB]\ndriver = sqlite\n", 2, "has no path"},
                    ConfigFault{"PathMissing", "[DB]\npath = missing\n", 2, "not a folder"},
                    ConfigFault{"PathIsAFile", "[DB]\n\npath = aliases.ini\n", 3, "not a folder"},
                    ConfigFault{"UnknownDriver", "[DB]\npath = existing\ndriver = quillstone\n", 3,
                                "unknown driver: \"quillstone\""},
                    ConfigFault{"PasswordKey", "[DB]\ndriver = postgres\nuser = ann\npassword = secret\n", 4,
                                "passwords are not kept in the alias file"},
                    ConfigFault{"TablePasswordKey", "[DB]\npath = existing\npassword = secret\n", 3,
                                "passwords are not kept in the alias file"},
                    ConfigFault{"DefinedTwice", "[DB]\npath = existing\n[db]\npath = existing\n", 3, "defined twice"},
                    ConfigFault{"NulInHeader", "[DB\0]\npath = existing\n"s, 1, "The line holds a NUL byte."},
                    ConfigFault{"NulInValue", "[DB]\npath = exis\0ting\n"s, 2, "key path holds a NUL byte."},
                    ConfigFault{"KeyGivenTwice", "[DB]\npath = existing\nPATH = existing\n", 3,
                                "Key PATH is given twice in alias DB (first at line 2)."},
                    ConfigFault{"UnknownKey", "[DB]\npth = existing\n", 2, "Unknown key pth in alias DB."},
                    ConfigFault{"UnknownKeyInAnotherAlias", "[DB]\npath = existing\n[X]\npath = .\nhost = h\n", 5,
                                "Unknown key host in alias X."},
                    ConfigFault{"EmptyServerValue", "[DB]\ndriver = postgres\nhost = h\nport =\n", 4,
                                "Key port of alias DB has no value."},
                    ConfigFault{"EmptyQuotedServerValue", "[DB]\ndriver = postgres\nuser = \"\"\n", 3,
                                "Key user of alias DB has no value."},
                    ConfigFault{"UnknownSslMode", "[DB]\ndriver = postgres\nsslmode = requre\n", 3,
                                "unknown sslmode: \"requre\""},
                    ConfigFault{"PortOutOfRange", "[DB]\ndriver = postgres\nport = 65536\n", 3,
                                "not a port number: \"65536\""},
                    ConfigFault{"PortZero", "[DB]\ndriver = postgres\nport = 0\n", 3, "not a port number"},
                    ConfigFault{"PortNotANumber", "[DB]\ndriver = postgres\nport = 54x2\n", 3, "not a port number"},
                    ConfigFault{"PortListWithAGap", "[DB]\ndriver = postgres\nhost = a,b\nport = 5432,\n", 4,
                                "not a port number"},
                    ConfigFault{"TooLarge", "[DB]\npath = existing\n" + std::string(1024 * 1024, ';'), 0,
                                "larger than 1 MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

// A postgres alias needs no path and its path stays empty. The driver is lowered, while the other
// values are kept as written: schema stays "Shop". TWO keeps "5432,5433" as one string.
TEST_F(AliasConfig, ServerAliasNeedsNoPathAndKeepsItsSettings) {
  writeFile(userConfig(),
            "[SRV]\ndriver = Postgres\nhost = /run/pg\nport = 5433\ndatabase = gems\nuser = ann\n"
            "sslmode = require\nschema = Shop\n[SVC]\ndriver = postgres\nservice = gemstore\n"
            "[TWO]\ndriver = postgres\nhost = a,b\nport = 5432,5433\nsslmode = verify-full\n");
  const std::optional<engine::AliasDefinition> srv = engine::findAlias("srv");
  ASSERT_TRUE(srv.has_value());
  EXPECT_EQ(srv->driver, "postgres");
  EXPECT_TRUE(srv->path.empty());
  EXPECT_EQ(srv->server.host, "/run/pg");
  EXPECT_EQ(srv->server.port, "5433");
  EXPECT_EQ(srv->server.database, "gems");
  EXPECT_EQ(srv->server.user, "ann");
  EXPECT_EQ(srv->server.sslmode, "require");
  EXPECT_EQ(srv->server.schema, "Shop");
  EXPECT_EQ(engine::findAlias("SVC")->server.service, "gemstore");
  EXPECT_EQ(engine::findAlias("TWO")->server.port, "5432,5433");  // a port for each host, as libpq takes them
}

TEST_F(AliasConfig, UnknownAliasSaysWhereToDefineIt) {
  skipIfSystemConfig();
  // No file exists here, yet the message still names the user file as the place to define the
  // alias.
  expectError(engineErrorOf([] { engine::resolveAlias("NOPE"); }), engine::kErrUnknownAlias,
              {"Unknown database alias: NOPE", userConfig().string()});

  const fs::path named = root_ / "named.ini";
  writeFile(named, "[DB]\npath = .\n");
  ScopedEnv config{{"DBENGINE_CONFIG", named.string()}};
  expectError(engineErrorOf([] { engine::resolveAlias("NOPE"); }), engine::kErrUnknownAlias,
              {"Unknown database alias: NOPE", named.string()});
}

// A file in force that lacks the alias names it: the sample table never stands in for a
// misspelled alias.
TEST_F(AliasConfig, AliasMissingFromTheFileInForceIsAnErrorNamingTheFileAndItsAliases) {
  // Each case gives the file content and the sentence listing its aliases. For seven aliases the
  // list stops after five names and ends with "...".
  const struct {
    const char* name;
    std::string content;
    const char* defines;
  } cases[] = {
      {"Misspelled", "[STANDRD2]\npath = .\n", "The file defines 1 alias: STANDRD2."},
      {"Empty", "", "The file defines no alias."},
      {"Many", "[A]\npath = .\n[B]\n[C]\n[D]\n[E]\n[F]\n[G]\n", "The file defines 7 aliases: A, B, C, D, E, ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same user file is rewritten for each case.
    writeFile(userConfig(), c.content);
    expectError(engineErrorOf([] { engine::resolveAlias("STANDARD2"); }), engine::kErrUnknownAlias,
                {"Unknown database alias: STANDARD2", userConfig().string(), c.defines});
  }
  // With a file in force, no missing alias may fall back to the default, so the data folder must
  // never have been created.
  EXPECT_FALSE(fs::exists(dataHome())) << "the sample table was seeded";
}

TEST_F(AliasConfig, NonRegularFileIsRefusedAtOnce) {
  // A device such as /dev/zero never reaches end of file, so it has to be refused as not regular
  // rather than read.
  ScopedEnv config{{"DBENGINE_CONFIG", "/dev/zero"}};
  expectError(engineErrorOf([] { engine::resolveAlias("DB"); }), engine::kErrConfig,
              {"not a regular file", "/dev/zero"});
}

// One pass over the file: a file of 100,000 sections (just under the size limit) is read at once.
TEST_F(AliasConfig, ManySectionsAreReadInLinearTime) {
  // The headers take 10×5 + 90×6 + 900×7 + 9000×8 + 90000×9 = 888,890 bytes, under the 1 MiB
  // limit. The sections have no path, yet the test expects the lookup of LAST to succeed.
  std::string content;
  for (int i = 0; i < 100000; ++i) {
    content += "[A" + std::to_string(i) + "]\n";
  }
  fs::create_directories(root_ / "last");
  content += "[LAST]\npath = " + (root_ / "last").string() + "\n";
  writeFile(userConfig(), content);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(engine::resolveAlias("last").path, root_ / "last");
  // Linear is well under a second, even in the checking build on a loaded machine; quadratic
  // would be minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Resolving the default alias, with names in any case, creates the table with 44 rows. A table
// that exists but was thinned to 1 row is left alone; only a removed file is seeded again.
TEST_F(AliasConfig, DefaultStandard2IsSeededOnlyWhenItsTableIsMissing) {
  skipIfSystemConfig();
  engine::AliasDefinition def = engine::resolveAlias("Standard2");
  EXPECT_EQ(def.path, standard2Table().parent_path());
  EXPECT_EQ(testing_support::QueryText(standard2Table(), "SELECT count(*) FROM ALMAZI"), "44");

  testing_support::ExecSql(standard2Table(), "DELETE FROM ALMAZI WHERE ID > 1");
  engine::resolveAlias("STANDARD2");
  EXPECT_EQ(testing_support::QueryText(standard2Table(), "SELECT count(*) FROM ALMAZI"), "1");

  fs::remove(standard2Table());
  engine::resolveAlias("STANDARD2");
  EXPECT_EQ(testing_support::QueryText(standard2Table(), "SELECT count(*) FROM ALMAZI"), "44");
}

// A [standard2] section in the file replaces the built-in alias, and no sample data is created.
TEST_F(AliasConfig, ConfiguredStandard2ReplacesTheDefault) {
  fs::create_directories(root_ / "mine");
  writeFile(userConfig(), "[standard2]\npath = " + (root_ / "mine").string() + "\n");
  EXPECT_EQ(engine::resolveAlias("STANDARD2").path, root_ / "mine");
  EXPECT_FALSE(fs::exists(dataHome()));
}

TEST_F(AliasConfig, DefaultFolderThatCannotBeCreatedIsReported) {
  skipIfSystemConfig();
  writeFile(root_ / "plain-file", "");
  // XDG_DATA_HOME is a plain file, so the default folder beneath it cannot be created. The I/O
  // error must name that folder and the user file.
  ScopedEnv data{{"XDG_DATA_HOME", (root_ / "plain-file").string()}};
  expectError(engineErrorOf([] { engine::resolveAlias("STANDARD2"); }), engine::kErrIo,
              {(root_ / "plain-file" / "dbengine" / "STANDARD2").string(), userConfig().string()});
}

}  // namespace
