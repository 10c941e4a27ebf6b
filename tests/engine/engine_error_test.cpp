#include "engine/engine_error.h"

#include <gtest/gtest.h>

namespace {

using engine::EngineError;
using engine::ErrorEntry;

struct TextCase {
  const char* name;
  int code;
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

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineErrorText,
    testing::Values(TextCase{"MessageThenContext",
                             0x2106,
                             {{"Table does not exist.", "/d/Almazi.db"}},
                             "Table does not exist.\n/d/Almazi.db"},
                    TextCase{"EmptyContextLeftOut",
                             0x2109,
                             {{"Key violation.", ""}, {"UNIQUE failed", "T.db"}},
                             "Key violation.\nUNIQUE failed\nT.db"},
                    TextCase{"RepeatsDropped",
                             0x2107,
                             {{"Locked.", "T.db"}, {"Busy.", "T.db"}, {"Locked.", ""}},
                             "Locked.\nT.db\nBusy."},
                    TextCase{"NoEntries", 0x210c, {}, "Database engine error $210c"},
                    TextCase{"OnlyEmptyTexts", 0x2a, {{"", ""}, {"", ""}}, "Database engine error $002a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EngineError, InitializationErrorNamesTheCode) {
  EngineError e = engine::initializationError(0x2101);
  EXPECT_EQ(e.code(), 0x2101);
  EXPECT_EQ(e.text(), "An error occurred while attempting to initialize the database engine (error $2101)");
}

}  // namespace
