/*
 * Checks how EngineError builds its text from message and context entries, and the text of the
 * initialization error. Texts are joined with newlines in order. Empty texts and texts already
 * seen are left out. When nothing is left, the text falls back to the code shown as four hex
 * digits after a dollar sign. what() must return the same string as text().
 */
#include "engine/engine_error.h"

#include <gtest/gtest.h>

namespace {

using engine::EngineError;
using engine::ErrorEntry;

struct TextCase {
  const char* name;
  engine::ErrorCode code;
  std::vector<ErrorEntry> entries;
  const char* text;
};

class EngineErrorText : public testing::TestWithParam<TextCase> {};

TEST_P(EngineErrorText, JoinsDistinctTextsInOrder) {
  const TextCase& c = GetParam();
  EngineError e(c.code, c.entries);
  EXPECT_EQ(e.text(), c.text);
  EXPECT_STREQ(e.what(), c.text);
}

// In RepeatsDropped, the second "T.db" and the second "Locked." are dropped, leaving
// "Locked.\nT.db\nBusy.". OnlyEmptyTexts shows the code is zero-padded: 0x2a appears as $002a.
INSTANTIATE_TEST_SUITE_P(Cases, EngineErrorText,
                         testing::Values(TextCase{"MessageThenContext",
                                                  engine::kErrTableMissing,
                                                  {{"Table does not exist.", "/d/Almazi.db"}},
                                                  "Table does not exist.\n/d/Almazi.db"},
                                         TextCase{"EmptyContextLeftOut",
                                                  engine::kErrKeyViolation,
                                                  {{"Key violation.", ""}, {"UNIQUE failed", "T.db"}},
                                                  "Key violation.\nUNIQUE failed\nT.db"},
                                         TextCase{"RepeatsDropped",
                                                  engine::kErrRecordLocked,
                                                  {{"Locked.", "T.db"}, {"Busy.", "T.db"}, {"Locked.", ""}},
                                                  "Locked.\nT.db\nBusy."},
                                         TextCase{"NoEntries", engine::kErrSql, {}, "Database engine error $210c"},
                                         TextCase{"OnlyEmptyTexts",
                                                  static_cast<engine::ErrorCode>(0x2a),
                                                  {{"", ""}, {"", ""}},
                                                  "Database engine error $002a"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The code is 0x2101 and appears in the sentence itself; an optional detail is added on a line of
// its own.
TEST(EngineError, InitializationErrorNamesTheCode) {
  EngineError e = engine::initializationError();
  EXPECT_EQ(e.code(), 0x2101);
  EXPECT_EQ(e.text(), "An error occurred while attempting to initialize the database engine (error $2101)");
  EXPECT_EQ(engine::initializationError("out of memory").text(),
            "An error occurred while attempting to initialize the database engine (error $2101)\nout of memory");
}

}  // namespace
