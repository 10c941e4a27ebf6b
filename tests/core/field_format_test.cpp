// Display and edit texts of each field kind, and strict parsing back.
#include <gtest/gtest.h>

#include "data/core/field_format.h"

#include "core/dataset_fixture.h"

#include <cfloat>
#include <cmath>

using core::FieldFormat;
using engine::FieldKind;
using engine::Value;

struct FormatCase {
  FieldKind kind;
  // expected is filled only on failure, with a description of the form the text must take. The
  // test requires it to be non-empty whenever parsing fails.
  std::string text;  // typed by the user
  bool valid;
  std::string display;  // display text of the parsed value
};

class FieldFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FieldFormatTest, ParsesStrictlyAndShowsBack) {
  const FormatCase& c = GetParam();
  // The 2 is the number of places shown after the separator, which is why BCD 3.14159 shows 3.14
  // and Currency 12.5 shows 12.50.
  FieldFormat format{c.kind, 20, 2, '.', 8};
  std::string expected;
  auto value = core::ParseText(format, c.text, &expected);
  ASSERT_EQ(value.has_value(), c.valid) << c.text;
  if (value) {
    EXPECT_EQ(core::DisplayTextOf(format, *value), c.display);
  } else {
    EXPECT_FALSE(expected.empty());
  }
}

// The integer cases test 64-bit limits: 3000000000 passes although it exceeds 32 bits, while
// 9223372036854775808, one above INT64_MAX, is refused. SmallInt refuses 40000. Empty text parses
// and shows empty. Float takes 1e3 and -inf but refuses 1e400, which a double cannot hold. BCD
// refuses exponents, infinities and NaN. 2023-02-29 fails because 2023 is not a leap year. Strings
// keep their spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldFormatTest,
    ::testing::Values(
        FormatCase{FieldKind::Integer, "42", true, "42"}, FormatCase{FieldKind::Integer, "-7", true, "-7"},
        FormatCase{FieldKind::Integer, "4x", false, ""},
        FormatCase{FieldKind::Integer, "3000000000", true, "3000000000"},
        FormatCase{FieldKind::Integer, "9223372036854775808", false, ""}, FormatCase{FieldKind::Integer, "", true, ""},
        FormatCase{FieldKind::SmallInt, "40000", false, ""}, FormatCase{FieldKind::Float, "105.6", true, "105.6"},
        FormatCase{FieldKind::Float, "1e3", true, "1000"}, FormatCase{FieldKind::Float, "1,5", false, ""},
        FormatCase{FieldKind::Float, "e5", false, ""}, FormatCase{FieldKind::Float, "1e400", false, ""},
        FormatCase{FieldKind::Float, "-inf", true, "-inf"}, FormatCase{FieldKind::Currency, "12.5", true, "12.50"},
        FormatCase{FieldKind::BCD, "3.14159", true, "3.14"}, FormatCase{FieldKind::BCD, "1e2", false, ""},
        FormatCase{FieldKind::BCD, "inf", false, ""}, FormatCase{FieldKind::BCD, "-INF", false, ""},
        FormatCase{FieldKind::BCD, "+inf", false, ""}, FormatCase{FieldKind::BCD, "nan", false, ""},
        FormatCase{FieldKind::Boolean, "true", true, "True"}, FormatCase{FieldKind::Boolean, "F", true, "False"},
        FormatCase{FieldKind::Boolean, "maybe", false, ""},
        FormatCase{FieldKind::Date, "1905-01-26", true, "1905-01-26"},
        FormatCase{FieldKind::Date, "2023-02-29", false, ""},
        FormatCase{FieldKind::Date, "2024-02-29", true, "2024-02-29"},
        FormatCase{FieldKind::Date, "26.01.1905", false, ""}, FormatCase{FieldKind::Time, "14:30", true, "14:30:00"},
        FormatCase{FieldKind::Time, "25:00", false, ""},
        FormatCase{FieldKind::DateTime, "1905-01-26T10:00:00", true, "1905-01-26 10:00:00"},
        FormatCase{FieldKind::String, "  kept as typed ", true, "  kept as typed "}));

TEST(FieldFormat, DecimalSeparatorServesTextAndKeystrokes) {
  // With ',' as the separator, '.' is refused both in parsed text and as a keystroke. 'E' stays
  // valid for a Float exponent.
  FieldFormat comma{FieldKind::Float, 0, 0, ','};
  EXPECT_EQ(core::DisplayTextOf(comma, Value{2.5}), "2,5");
  // A null pointer is passed where no explanation of a failure is wanted.
  EXPECT_EQ(std::get<double>(*core::ParseText(comma, "2,5", nullptr)), 2.5);
  EXPECT_FALSE(core::ParseText(comma, "2.5", nullptr).has_value());
  EXPECT_TRUE(core::IsValidFieldChar(comma, U','));
  EXPECT_FALSE(core::IsValidFieldChar(comma, U'.'));
  EXPECT_TRUE(core::IsValidFieldChar(comma, U'E'));
  FieldFormat integer{FieldKind::Integer, 0, 0, '.'};
  EXPECT_FALSE(core::IsValidFieldChar(integer, U'a'));
  EXPECT_FALSE(core::IsValidFieldChar(integer, U'.'));
  EXPECT_TRUE(core::IsValidFieldChar(integer, U'-'));
  // BCD allows the separator but not an exponent letter, matching its refusal of "1e2".
  FieldFormat bcd{FieldKind::BCD, 0, 2, '.', 8};
  EXPECT_TRUE(core::IsValidFieldChar(bcd, U'.'));
  EXPECT_FALSE(core::IsValidFieldChar(bcd, U'e'));
}

// Every value a field shows comes back unchanged from its edit text.
TEST(FieldFormat, EditTextReadsBackAsTheSameValue) {
  // The values include the extremes DBL_MAX, infinity, the smallest subnormal 5e-324 and 1/3, so
  // the edit text must carry every digit needed to rebuild the exact double.
  const std::pair<FieldKind, std::vector<Value>> cases[] = {
      {FieldKind::Integer,
       {Value{std::int64_t{3000000000}}, Value{INT64_MAX}, Value{INT64_MIN}, Value{std::int64_t{-1}}}},
      {FieldKind::Float,
       {Value{DBL_MAX}, Value{-DBL_MAX}, Value{HUGE_VAL}, Value{-HUGE_VAL}, Value{0.1}, Value{1.0 / 3}, Value{5e-324},
        Value{123456789.12345678}, Value{-0.0}}},
      {FieldKind::Currency, {Value{DBL_MAX}, Value{HUGE_VAL}, Value{1.0 / 3}}},
  };
  for (const char separator : {'.', ','}) {
    for (const auto& [kind, values] : cases) {
      const FieldFormat format{kind, 0, 2, separator};
      for (const Value& v : values) {
        const std::string text = core::EditTextOf(format, v);
        SCOPED_TRACE(text);
        std::string expected;
        const std::optional<Value> back = core::ParseText(format, text, &expected);
        ASSERT_TRUE(back.has_value()) << expected;
        // Doubles compare -0.0 equal to 0.0, so this check does not tell the two signs apart.
        EXPECT_EQ(*back, v);
        // Each byte is widened to a char32_t, which suits the ASCII-only texts produced here.
        // Every character of an edit text must also pass the keystroke filter.
        for (const char32_t ch : std::u32string(text.begin(), text.end())) {
          EXPECT_TRUE(core::IsValidFieldChar(format, ch)) << static_cast<char>(ch);
        }
      }
    }
  }
}

// A DECIMAL is typed in plain digits only: every text it shows is such, and reads back as a
// value that shows the same text; whole numbers stay exact beyond a double's digits.
TEST(FieldFormat, DecimalTextsArePlainDigitsTheFieldTakesBack) {
  // 1152921504606846977 is 2^60 + 1, which a double's 53-bit significand cannot hold exactly. The
  // int64 path must keep it whole.
  const Value values[] = {Value{4e13}, Value{-1e300},    Value{DBL_MAX},
                          Value{1e-7}, Value{5e-324},    Value{1.0 / 3},
                          Value{-0.0}, Value{INT64_MIN}, Value{std::int64_t{1152921504606846977}}};
  for (const int precision : {0, 18}) {
    for (const char separator : {'.', ','}) {
      const FieldFormat format{FieldKind::BCD, 0, 2, separator, precision};
      for (const Value& v : values) {
        const std::string text = core::EditTextOf(format, v);
        SCOPED_TRACE(text);
        EXPECT_EQ(core::DisplayTextOf(format, v).find_first_of("eE"), std::string::npos);
        for (const char32_t ch : std::u32string(text.begin(), text.end())) {
          EXPECT_TRUE(core::IsValidFieldChar(format, ch)) << static_cast<char>(ch);
        }
        std::string expected;
        const std::optional<Value> back = core::ParseText(format, text, &expected);
        ASSERT_TRUE(back.has_value()) << expected;
        // For doubles the value itself may round, so the check is only that its text reads back to
        // the same text.
        EXPECT_EQ(core::EditTextOf(format, *back), text);
        if (std::holds_alternative<std::int64_t>(v)) {
          EXPECT_EQ(*back, v);
        }
      }
    }
  }
}

TEST(FieldFormat, DecimalWithoutPrecisionShowsItsValueAsStored) {
  FieldFormat undeclared{FieldKind::BCD, 0, 0, '.', 0};
  EXPECT_EQ(core::DisplayTextOf(undeclared, Value{1234.5}), "1234.5");
  EXPECT_EQ(core::DisplayTextOf(undeclared, Value{std::int64_t{7}}), "7");
  // With no precision, the value's own digits are shown, 0.125 whole, even though the scale is 0.
  EXPECT_EQ(core::EditTextOf(undeclared, Value{0.125}), "0.125");
  FieldFormat declared{FieldKind::BCD, 0, 4, '.', 18};
  // With precision 18 declared, the scale of 4 pads 1234.5 to four places.
  EXPECT_EQ(core::DisplayTextOf(declared, Value{1234.5}), "1234.5000");
}

// A string value that one line of text cannot hold whole is shown cut, with a mark, and
// refused for editing; every other value is shown and edited in full.
TEST(FieldFormat, StringValuesTheEditorCannotHoldAreShownCutAndRefused) {
  const FieldFormat text{FieldKind::String, 0, 0, '.'};
  const std::string mark = core::kCutMark;
  // The value is far longer than kMaxDisplayLength, so it is shown cut. Having no line break, it
  // still edits whole.
  const std::string longValue(100000, 'x');
  struct Case {
    Value value;
    std::string display;
    bool editable;
  } cases[] = {
      {Value{std::string("plain")}, "plain", true},
      {Value{std::string("two\nlines")}, "two" + mark, false},
      {Value{std::string("cr\rlf")}, "cr" + mark, false},
      {Value{engine::Bytes{{1, 2, 3}}}, "(BLOB)", false},
      {Value{longValue}, std::string(core::kMaxDisplayLength, 'x') + mark, true},  // edited whole
      {Value{std::int64_t{42}}, "42", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::DisplayTextOf(text, c.value), c.display);
    // An empty reason means the value is editable as text. A line break or byte data gives a
    // reason, and the display cuts at the first break and adds the mark.
    EXPECT_EQ(core::WhyNotEditableAsText(text, c.value).empty(), c.editable) << core::DisplayTextOf(text, c.value);
  }
  // The edit text keeps the full two-line value, even though the field refuses to be edited with
  // it.
  EXPECT_EQ(core::EditTextOf(text, Value{std::string("two\nlines")}), "two\nlines");
}

// A decimal takes no infinity or NaN through its field either, where the grid's keystroke
// filter does not stand between: the value stays as it was and the error names the form.
TEST(FieldFormat, DecimalFieldRefusesInfinityAndNaNTypedAsText) {
  testing_support::TableFixture f(1, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), AMOUNT NUMERIC(10,2))");
  f.exec("UPDATE T SET AMOUNT = 12.5");
  f.table().Open();
  core::TField* amount = f.table().FieldByName("AMOUNT");
  // The separator is read from the field, so the expected texts follow whatever separator is in
  // use.
  const std::string sep(1, amount->DecimalSeparator());
  f.table().Edit();
  for (const char* text : {"inf", "-inf", "+INF", "nan", "NaN"}) {
    SCOPED_TRACE(text);
    try {
      amount->SetEditText(text);
      ADD_FAILURE() << "taken as " << amount->DisplayText();
    } catch (const core::EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find("Enter a number such as 1234" + sep + "50"), std::string::npos) << e.what();
    }
    // Each refused text leaves the stored value, still shown with two places as 12.50.
    EXPECT_EQ(amount->DisplayText(), "12" + sep + "50");
  }
  f.table().Cancel();
}
