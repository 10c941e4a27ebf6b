// Form1's layout at 96, 100 and 120 dots per inch. The density is fixed for the life of the
// application object, so each density runs this binary again with QT_FONT_DPI set.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QScreen>

#include "qt_printers.h"

#include <filesystem>

#include "app/forms/std_controls.h"
#include "child_process.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "form_fixture.h"

namespace app_testing {
namespace {

struct DensityLayout {
  int pixelsPerInch;
  int fontPixels;
  QRect panel1, grid, panel2, navigator, memo, button1, button2, button3;
};

// Up to 103 the font stays at 11 pixels and "0" measures 13, as designed; at 120 the font
// becomes 14 pixels, "0" measures 16 and every place and size grows by 16/13. The window
// keeps its 1080x529 client area, so Panel1 takes what the taller Panel2 leaves. The navigator
// makes its width a multiple of its ten buttons (295 -> 290).
const DensityLayout kLayouts[] = {
    {96,
     11,
     {0, 0, 1080, 432},
     {1, 1, 1078, 430},
     {0, 432, 1080, 97},
     {48, 16, 240, 25},
     {368, 16, 185, 65},
     {600, 32, 75, 25},
     {712, 32, 75, 25},
     {808, 32, 75, 25}},
    {100,
     11,
     {0, 0, 1080, 432},
     {1, 1, 1078, 430},
     {0, 432, 1080, 97},
     {48, 16, 240, 25},
     {368, 16, 185, 65},
     {600, 32, 75, 25},
     {712, 32, 75, 25},
     {808, 32, 75, 25}},
    {120,
     14,
     {0, 0, 1080, 410},
     {1, 1, 1078, 408},
     {0, 410, 1080, 119},
     {59, 20, 290, 31},
     {453, 20, 228, 80},
     {738, 39, 92, 31},
     {876, 39, 92, 31},
     {994, 39, 92, 31}},
};

using FormDensity = FormTest;

TEST_F(FormDensity, LayoutFitsThisProcesssScreen) {
  const int density = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
  const DensityLayout* layout = nullptr;
  for (const DensityLayout& l : kLayouts) {
    if (l.pixelsPerInch == density) {
      layout = &l;
    }
  }
  if (layout == nullptr) {
    GTEST_SKIP() << "no layout listed for " << density << " dots per inch";
  }
  app::TForm1& form = ShowForm();
  EXPECT_EQ(form.size(), QSize(1080, 529));
  EXPECT_EQ(form.font().pixelSize(), layout->fontPixels);
  EXPECT_EQ(form.DBGrid1->font().pixelSize(), layout->fontPixels);
  EXPECT_EQ(form.Panel1->geometry(), layout->panel1);
  EXPECT_EQ(form.DBGrid1->geometry(), layout->grid);
  EXPECT_EQ(form.Panel2->geometry(), layout->panel2);
  EXPECT_EQ(form.DBNavigator1->geometry(), layout->navigator);
  EXPECT_EQ(form.Memo1->geometry(), layout->memo);
  EXPECT_EQ(form.Button1->geometry(), layout->button1);
  EXPECT_EQ(form.Button2->geometry(), layout->button2);
  EXPECT_EQ(form.Button3->geometry(), layout->button3);
}

TEST(FormDensityProcesses, EachDensityLaysOutTheFormInItsOwnProcess) {
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  for (const DensityLayout& layout : kLayouts) {
    SCOPED_TRACE(layout.pixelsPerInch);
    const CommandResult run =
        RunCommand({self.string(), "--gtest_filter=FormDensity.LayoutFitsThisProcesssScreen"},
                   {{"QT_FONT_DPI", std::to_string(layout.pixelsPerInch)}}, std::chrono::seconds(60));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("SKIPPED"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace app_testing
