// The dialog "Enter password" as Form1's encrypted table brings it up at start-up, answered
// with real key events; and a file of Debian's `sqlcipher` shell edited through the grid.
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/Unit1.h"
#include "app/password_dialog.h"
#include "child_process.h"
#include "data/controls/db_grid.h"
#include "data/core/table.h"
#include "support/encrypted_file.h"
#include "support/sqlite_file.h"

namespace app_testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "s3cret pass";

// What one showing of the dialog looked like, and how it was answered.
struct SeenDialog {
  QString title;
  QString table;
  QString refusal;  // "" when there was no such line
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  bool modal = false;
  QString clipboardAfterCopy;
};

// Answers each dialog "Enter password" that comes up with the next of `answers` and Return,
// or with Esc once they run out; first it tries to copy the typed text out of the field.
class PasswordAnswerer {
 public:
  explicit PasswordAnswerer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  const std::vector<SeenDialog>& Seen() const { return seen_; }

 private:
  void Poll() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog == answered_ || dialog->windowTitle() != "Enter password") {
      return;
    }
    // Answered once it has come up and taken the keyboard, as a user would.
    if (dialog != waitingFor_) {
      waitingFor_ = dialog;
      polls_ = 0;
    }
    if (!dialog->isActiveWindow() && ++polls_ < 100) {
      return;
    }
    answered_ = dialog;
    auto* field = dialog->findChild<QLineEdit*>("Password");
    if (field == nullptr) {
      ADD_FAILURE() << "no password field";
      dialog->reject();
      return;
    }
    EXPECT_EQ(QApplication::focusWidget(), field);
    auto* refusal = dialog->findChild<QLabel*>("Refusal");
    auto* table = dialog->findChild<QLabel*>("TableName");
    SeenDialog seen{dialog->windowTitle(),
                    table != nullptr ? table->text() : "",
                    refusal != nullptr ? refusal->text() : "",
                    field->echoMode(),
                    dialog->isModal(),
                    {}};
    if (answers_.empty()) {
      seen_.push_back(seen);
      QTest::keyClick(field, Qt::Key_Escape);
      return;
    }
    QTest::keyClicks(field, QString::fromStdString(answers_.front()));
    answers_.erase(answers_.begin());
    QApplication::clipboard()->setText("before");
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
    seen.clipboardAfterCopy = QApplication::clipboard()->text();
    seen_.push_back(seen);
    QTest::keyClick(field, Qt::Key_Return);
  }

  std::vector<std::string> answers_;
  std::vector<SeenDialog> seen_;
  QTimer timer_;
  QPointer<QDialog> answered_;
  QPointer<QDialog> waitingFor_;
  int polls_ = 0;
};

class PasswordDialog : public ::testing::Test {
 protected:
  // Each test is a session of its own: the passwords of the one before are gone.
  ~PasswordDialog() override {
    core::SetPasswordHandler({});
    core::SetPasswordHandler(&app::ShowPasswordDialog);
  }
  std::filesystem::path Table() const { return alias_ / "Almazi.db"; }

  testing_support::AliasFolder alias_{"STANDARD2"};
};

TEST_F(PasswordDialog, AsksAgainAfterAWrongPasswordAndTheRightOneShowsTheTable) {
  testing_support::ExecKeyed(Table(), testing_support::kSqlCipher4, kPassword,
                             "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INTEGER);"
                             "INSERT INTO ALMAZI VALUES (1, 'Orlov', 1774), (2, 'Regent', 1698);");
  PasswordAnswerer answerer({"not it", kPassword});
  app::TForm1 form;
  ASSERT_EQ(answerer.Seen().size(), 2u);
  for (const SeenDialog& seen : answerer.Seen()) {
    EXPECT_EQ(seen.title, "Enter password");
    EXPECT_EQ(seen.table, "Almazi.db");
    EXPECT_EQ(seen.echo, QLineEdit::Password);
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.clipboardAfterCopy, "before") << "the field let its text be copied";
  }
  EXPECT_EQ(answerer.Seen()[0].refusal, "");
  EXPECT_EQ(answerer.Seen()[1].refusal, "That password did not open the table.");
  EXPECT_TRUE(form.Table1->Active());
  EXPECT_EQ(form.Table1->RecordCount(), 2);
}

TEST_F(PasswordDialog, CancelFailsTheWindowsCreationWithTheEnginesError) {
  testing_support::ExecKeyed(Table(), testing_support::kLibraryDefault, kPassword,
                             "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INTEGER);");
  PasswordAnswerer answerer({});
  try {
    app::TForm1 form;
    ADD_FAILURE() << "the window was created";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("The table is encrypted and no password given opened it."), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(answerer.Seen().size(), 1u);
}

// A file of Debian's `sqlcipher` shell (SQLCipher 3): an edit through the grid reads back there
// with the same key and no other setting.
TEST_F(PasswordDialog, AnEditThroughTheGridReadsBackInTheSqlcipherShell) {
  if (!OnPath("sqlcipher")) {
    GTEST_SKIP() << "needs Debian's sqlcipher shell (package sqlcipher)";
  }
  const std::string key = "PRAGMA key='" + std::string(kPassword) + "';";
  auto sqlcipher = [&](const std::string& sql) {
    const CommandResult r = RunCommand({"sqlcipher", Table().string(), key + sql}, {}, 30s);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
  };
  sqlcipher(
      "CREATE TABLE ALMAZI(ID INTEGER PRIMARY KEY, NAME VARCHAR(30), YEAR_1 INTEGER);"
      "INSERT INTO ALMAZI VALUES (1, 'Orlov', 1774), (2, 'Regent', 1698);");
  ASSERT_EQ(testing_support::FileBytes(Table()).find("SQLite format 3"), std::string::npos);
  {
    PasswordAnswerer answerer({kPassword});
    app::TForm1 form;
    ASSERT_EQ(answerer.Seen().size(), 1u);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.DBGrid1->setFocus();
    form.DBGrid1->SetSelectedIndex(1);  // NAME of the first record
    QTest::keyClicks(QApplication::focusWidget(), "Great Mogul");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);  // leaving the record posts it
    EXPECT_EQ(form.Table1->RecordCount(), 2);
  }
  EXPECT_EQ(sqlcipher("SELECT NAME FROM ALMAZI ORDER BY ID;"), "Great Mogul\nRegent\n");
  EXPECT_EQ(sqlcipher("PRAGMA integrity_check;"), "ok\n");
}

}  // namespace
}  // namespace app_testing
