// The rules that adapt the stored layout to the screen's density.
#include <gtest/gtest.h>

#include "app/forms/form_scaling.h"
#include "data/core/require.h"

namespace {

TEST(FormScaling, MulDivRoundsHalvesAwayFromZero) {
  const struct {
    int a, b, c, result;
  } cases[] = {
      {5, 1, 2, 3}, {-5, 1, 2, -3}, {3, 1, 2, 2}, {-11, 120, 96, -14}, {97, 16, 13, 119}, {0, 7, 3, 0}, {5, -1, 2, -3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
  }
  EXPECT_EQ(app::MulDiv(2'000'000'000, 3, 4), 1'500'000'000);  // the product is not held in an int
}

// A precondition written as REQUIRES stops a checked build with its text.
TEST(FormScaling, MulDivByZeroStopsACheckedBuild) {
  if (!ALMAZI_CHECKED) {
    GTEST_SKIP() << "preconditions are checked in debug and sanitizer builds";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(app::MulDiv(1, 2, 0), "requirement failed: c != 0");
}

TEST(FormScaling, FontHeightFollowsTheDensityOnlyWhereTheDefaultDiffers) {
  const struct {
    int pixelsPerInch, defaultHeight, adapted;
  } cases[] = {
      {72, -8, -8},    {95, -11, -11},  {96, -11, -11},  {100, -11, -11},
      {103, -11, -11}, {104, -12, -12}, {120, -13, -14}, {144, -16, -17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::DefaultFontHeight(c.pixelsPerInch), c.defaultHeight) << c.pixelsPerInch;
    EXPECT_EQ(app::AdaptedFontHeight(-11, c.pixelsPerInch, 96), c.adapted) << c.pixelsPerInch;
  }
  // A stored height equal to the screen's default stays.
  EXPECT_EQ(app::AdaptedFontHeight(-13, 120, 96), -13);
}

TEST(FormScaling, SizesScaleByTheMeasuredTextHeight) {
  EXPECT_EQ(app::ScaledToTextHeight(97, 13, 13), 97);
  EXPECT_EQ(app::ScaledToTextHeight(97, 16, 13), 119);
  EXPECT_EQ(app::ScaledToTextHeight(808, 16, 13), 994);
  EXPECT_EQ(app::ScaledToTextHeight(25, 16, 13), 31);
  EXPECT_EQ(app::ScaledToTextHeight(1, 16, 13), 1);
}

}  // namespace
