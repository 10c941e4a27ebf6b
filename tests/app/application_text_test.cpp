// The application title and the texts of the two error boxes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "qt_printers.h"

#include <QApplication>
#include <QIcon>
#include <vector>

#include "app/application_title.h"
#include "app/error_text.h"
#include "app/throw_site.h"
#include "data/core/exceptions.h"

namespace {

TEST(ApplicationTitle, IsTheExecutableNameCutAtTheFirstDotWithTheRestLowered) {
  // One slash, 247 'd's and one slash make 249 characters. Under the 255-character limit only 6
  // characters of "ABCDEFGHIJ.EXE" remain, "ABCDEF", which becomes "Abcdef" once the rest is
  // lowered.
  const QString longFolder = QStringLiteral("/") + QString(247, u'd') + QStringLiteral("/");  // 249 characters
  // The first character keeps its case and the rest are lowered, non-ASCII letters included
  // ("ÄRGER" gives "Ärger"). A name that begins with a dot, or an empty path, gives an empty
  // title.
  const struct {
    QString path;
    QString title;
  } cases[] = {
      {"MYDATA.V2.EXE", "Mydata"},
      {"/usr/local/bin/almazi", "almazi"},
      {"./build/bin/ALMAZI", "Almazi"},
      {"/opt/My.Suite/prog.tar.gz", "prog"},
      {"/opt/x/.hidden", ""},
      {"/opt/x/ÄRGER.EXE", "Ärger"},
      {"", ""},
      {longFolder + "ABCDEFGHIJ.EXE", "Abcdef"},  // the path counts at most 255 characters
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::ApplicationTitle(c.path), c.title) << c.path.toStdString();
  }
}

TEST(ApplicationTitle, NamesTheProgramForTheWindowSystem) {
  EXPECT_EQ(QApplication::applicationName(), "app_tests");
  EXPECT_EQ(QGuiApplication::desktopFileName(), ALMAZI_APP_ID);
  EXPECT_TRUE(QGuiApplication::applicationDisplayName() == "app_tests");  // not set: defaults to the name
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}

TEST(LoopMessageText, AddsAPeriodOnlyAfterACharacterAboveIt) {
  // A period is added only when the last character's code is above '.': '/' (0x2F) and '1' (0x31)
  // get one, while '!', ')', '-' (0x2D) and '.' (0x2E) do not.
  const struct {
    QString message;
    QString text;
  } cases[] = {
      {"x!", "x!"}, {"x)", "x)"}, {"x.", "x."}, {"x1", "x1."}, {"", ""}, {"x-", "x-"}, {"x/", "x/."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::LoopMessageText(c.message), c.text) << c.message.toStdString();
  }
}

TEST(StartupErrorText, FillsTheFormatWithItsOwnPeriodRule) {
  EXPECT_EQ(app::StartupErrorText("EDatabaseError", "almazi", 0x4bbd7, "Table1: gone"),
            "Exception EDatabaseError in module almazi at 0004BBD7.\r\nTable1: gone.\r\n");
  // Unlike LoopMessageText, any message that does not already end in '.' gets a period, so "x!"
  // becomes "x!."; an empty message adds only the line end.
  const struct {
    QString message;
    QString tail;
  } cases[] = {
      {"x!", "x!.\r\n"}, {"x)", "x).\r\n"}, {"x.", "x.\r\n"}, {"x1", "x1.\r\n"}, {"", "\r\n"},
  };
  for (const auto& c : cases) {
    const QString text = app::StartupErrorText("Exception", "m", 0, c.message);
    EXPECT_EQ(text, "Exception Exception in module m at 00000000.\r\n" + c.tail) << c.message.toStdString();
  }
}

TEST(DescribeError, GivesTheClassNameOfDataExceptions) {
  // make_exception_ptr accepts any value, so the int 42 shows that a thrown non-exception gets the
  // generic class name and an empty message.
  const auto describe = [](auto&& error) { return app::DescribeError(std::make_exception_ptr(error)); };
  EXPECT_EQ(describe(core::EDatabaseError("a")).className, "EDatabaseError");
  EXPECT_EQ(describe(core::EAbort()).className, "EAbort");
  EXPECT_EQ(describe(std::runtime_error("b")).className, "Exception");
  EXPECT_EQ(describe(std::runtime_error("b")).message, "b");
  EXPECT_EQ(describe(42).className, "Exception");
  EXPECT_EQ(describe(42).message, "");
}

// The message comes from the caller: no temporary in here, so that even an unoptimised,
// instrumented build keeps the throw within the function's first 256 bytes.
[[gnu::noinline]] void ThrowDatabaseError(const std::string& message) { throw core::EDatabaseError(message); }

TEST(ThrowSite, IsTheModuleAndAddressOfTheThrow) {
  Dl_info function{};
  // dladdr gives the base address of the module holding the function, so start is the function's
  // offset within that module, the same measure as site.offset.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&ThrowDatabaseError), &function), 0);
  const auto start =
      reinterpret_cast<std::uintptr_t>(&ThrowDatabaseError) - reinterpret_cast<std::uintptr_t>(function.dli_fbase);
  try {
    ThrowDatabaseError("here");
  } catch (const core::EDatabaseError& e) {
    const app::ThrowSite site = app::ThrowSiteOf(dynamic_cast<const void*>(&e), &typeid(e));
    EXPECT_EQ(site.module, "app_tests");
    EXPECT_GT(site.offset, start);
    // The reported site must lie within 256 bytes after the start of the noinline thrower.
    EXPECT_LT(site.offset, start + 256);
  }
  // A throw inside the C++ library is not seen: the executable, at 0.
  try {
    std::vector<int>().at(1);
  } catch (const std::out_of_range& e) {
    const app::ThrowSite site = app::ThrowSiteOf(dynamic_cast<const void*>(&e), &typeid(e));
    EXPECT_EQ(site.module, "app_tests");
    EXPECT_EQ(site.offset, 0u);
  }
}

}  // namespace
