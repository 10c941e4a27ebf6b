#pragma once
// Form1 on a small table: the alias STANDARD2 defined for a temp folder holding Almazi.db.
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "support/almazi_table.h"

namespace app_testing {

class FormTest : public ::testing::Test {
 protected:
  FormTest() { testing_support::WriteAlmazi(alias_ / "Almazi.db", {"1800", "1900", "1950", "NULL", "1700"}); }

  // Creates the form, shows it and waits until it is exposed and active.
  app::TForm1& ShowForm() {
    form_ = std::make_unique<app::TForm1>();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    return *form_;
  }

  testing_support::AliasFolder alias_{"STANDARD2"};
  std::unique_ptr<app::TForm1> form_;
};

}  // namespace app_testing
