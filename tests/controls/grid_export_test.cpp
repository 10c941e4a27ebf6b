// Export to CSV from the grid, through its keys, its context menu, the save dialog and the
// progress dialog; the file is read back with Python's csv module.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "data/controls/grid_export.h"
#include "grid_fixture.h"

using grid_testing::GridWindow;
using testing_support::TestApplication;
namespace fs = std::filesystem;

namespace {

// Every kind of value a CSV field must carry: quotes, commas, line breaks, NULL, Unicode,
// 64-bit integers, floats that need every digit, dates.
constexpr const char* kSchema =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), BIG INTEGER, PRICE FLOAT, WHEN_ DATE, NOTE MEMO);"
    "INSERT INTO T VALUES (1, 'plain', 9223372036854775807, 0.1, '2020-02-29', NULL),"
    "(2, 'comma, and \"quotes\"', -9223372036854775808, 1e300, NULL, 'two' || char(13, 10) || 'lines'),"
    "(3, 'éclat ☃ 日本', 0, 0.30000000000000004, '1999-12-31', 'lf' || char(10) || 'only'),"
    "(4, NULL, NULL, NULL, NULL, ''),"
    "(5, ' spaced ', 42, -2.5e-310, '2000-01-01', 'x');";

// Python compares the CSV with the table, read by its own sqlite3 module; prints OK or why not.
std::string CompareWithPython(const fs::path& csv, const fs::path& table) {
  // The script checks more than CSV parsing. It rejects a leading UTF-8 byte order mark and needs
  // at least one CRLF per parsed row. The header must equal the column names, with one row per
  // record in ID order. NULL must come back as an empty field. A float must parse to the identical
  // double and show a '.' or 'e', so 0.3 fails for 0.30000000000000004 and 1e300 cannot be written
  // as a bare integer. An integer must equal exactly, with no rounding of 9223372036854775807.
  // Anything else, dates included, must match the stored text byte for byte.
  const std::string script = R"PY(
import csv, sqlite3, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
raw = open(sys.argv[1], 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'BOM'
assert raw.count(b'\r\n') >= len(rows), 'CRLF'
db = sqlite3.connect(sys.argv[2])
cur = db.execute('SELECT * FROM T ORDER BY ID')
assert rows[0] == [d[0] for d in cur.description], rows[0]
table = cur.fetchall()
assert len(rows) - 1 == len(table), (len(rows), len(table))
for got, want in zip(rows[1:], table):
    for g, v in zip(got, want):
        if v is None:
            assert g == '', (g, v)
        elif isinstance(v, float):
            assert float(g) == v and ('.' in g or 'e' in g), (g, v)
        elif isinstance(v, int):
            assert int(g) == v, (g, v)
        else:
            assert g == v, (g, v)
print('OK')
)PY";
  // The script is written into the test's own folder, next to the CSV.
  const fs::path file = csv.parent_path() / "compare.py";
  std::FILE* f = std::fopen(file.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  // Merging stderr into stdout puts a failed assertion's traceback into the returned text, so a
  // mismatch shows why instead of only failing the comparison with "OK\n".
  const std::string command = "python3 '" + file.string() + "' '" + csv.string() + "' '" + table.string() + "' 2>&1";
  std::string out;
  // If popen fails, the empty result still fails the caller's comparison with "OK\n".
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    // fgets may split a long line across reads; appending each piece restores the full text.
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
      out += buf;
    }
    pclose(p);
  }
  return out;
}

// Answers the save dialog, once it is up, with the file name.
class SaveAnswer {
 public:
  // The dialog's modal loop keeps the key click that opened it from returning, so a 5 ms timer
  // polls from inside that loop. The object must therefore exist before the key or click that
  // opens the dialog.
  explicit SaveAnswer(const fs::path& file) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, file] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (dialog != nullptr && dialog->isVisible()) {
        poll_.stop();
        // The title is kept so a test can check which dialog was answered.
        title = dialog->windowTitle().toStdString();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A failing ASSERT here returns from the lambda only, but still fails the running test.
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(file.string()));
        // Return accepts the dialog with the typed name and ends its modal loop, letting the
        // export go on.
        QTest::keyClick(name, Qt::Key_Return);
      }
    });
    poll_.start(5);
  }
  std::string title;

 private:
  // As a member, the timer stops polling when the SaveAnswer is destroyed, even if no dialog ever
  // showed.
  QTimer poll_;
};

// QTRY spins the event loop while it waits, so the export can finish; 60 s allows for the
// multi-million-row tables.
void WaitForExport(GridWindow& w) { QTRY_VERIFY_WITH_TIMEOUT(!w.grid->Exporter().Running(), 60000); }

TEST(GridExport, CtrlShiftEWritesTheTableAsCsvThatReadsBackEqual) {
  GridWindow w(0, kSchema);
  const fs::path csv = w.folder.path() / "out.csv";
  SaveAnswer answer(csv);
  QTest::keyClick(w.grid, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  WaitForExport(w);
  EXPECT_EQ(answer.title, "Export to CSV");
  ASSERT_TRUE(fs::exists(csv));
  EXPECT_EQ(CompareWithPython(csv, w.file()), "OK\n");
  const std::string bytes = grid_testing::FileBytes(csv);
  // The 33 bytes are the 28-character header, CRLF, then "1,p": the header is unquoted, rows end
  // in CRLF, and a plain field has no quotes.
  EXPECT_EQ(bytes.substr(0, 33), "ID,NAME,BIG,PRICE,WHEN_,NOTE\r\n1,p");
  // A field with a comma is quoted and its inner quotes doubled.
  EXPECT_NE(bytes.find("\"comma, and \"\"quotes\"\"\""), std::string::npos);
  // TakeErrors also empties the collected errors, so a later check starts clean.
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

// The right press moves the current record as a left press would; the menu comes only on the
// release.
TEST(GridExport, TheContextMenuComesOnTheRightReleaseAfterThePressMoved) {
  GridWindow w(0, kSchema);
  const fs::path csv = w.folder.path() / "menu.csv";
  QMenu* shown = nullptr;
  QTimer poll;
  // The menu's own loop runs inside the release event, so a timer polls for the popup to inspect
  // and answer it.
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu != nullptr && menu->isVisible()) {
      poll.stop();
      shown = menu;
      QStringList texts;
      for (QAction* a : menu->actions()) {
        if (!a->isSeparator()) {
          texts << a->text();
        }
      }
      EXPECT_EQ(texts.join('|').toStdString(), "&Copy|&Paste|&Find\u2026|&Export to CSV\u2026");
      // Return on the last action, the export, opens the save dialog that the SaveAnswer below
      // answers.
      menu->setActiveAction(menu->actions().last());
      QTest::keyClick(menu, Qt::Key_Return);
    }
  });
  poll.start(5);
  // Both pollers run at once and each stops itself once it has answered.
  SaveAnswer answer(csv);
  const QPoint cell = w.CellCenter(2, 1);
  QTest::mousePress(w.grid->viewport(), Qt::RightButton, Qt::NoModifier, cell);
  EXPECT_EQ(w.Id(), "3") << "the press moves as a press does";
  EXPECT_EQ(shown, nullptr) << "no menu on the press";
  QTest::mouseRelease(w.grid->viewport(), Qt::RightButton, Qt::NoModifier, cell);
  QTRY_VERIFY_WITH_TIMEOUT(shown != nullptr, 5000);
  // The file can appear before the export has ended, so the test still waits for the exporter
  // after it.
  QTRY_VERIFY_WITH_TIMEOUT(fs::exists(csv), 10000);
  WaitForExport(w);
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

TEST(GridExport, APendingEditIsPostedFirst) {
  GridWindow w(0, kSchema);
  // Column 1 is NAME; the typing starts an edit of record 1 that is still only in the cell editor.
  w.grid->SetSelectedIndex(1);
  w.Type("changed");
  const fs::path csv = w.folder.path() / "edit.csv";
  SaveAnswer answer(csv);
  // The shortcut goes to the editor, which has focus, not to the grid.
  QTest::keyClick(w.Editor(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  WaitForExport(w);
  EXPECT_EQ(w.FileValue("SELECT NAME FROM T WHERE ID = 1"), "changed");
  // The CRLF before "1,changed," ties the match to the first data row, just after the header.
  EXPECT_NE(grid_testing::FileBytes(csv).find("\r\n1,changed,"), std::string::npos);
}

TEST(GridExport, CancelInTheProgressDialogLeavesNoFile) {
  // Three million rows keep the export running long enough for the progress dialog to appear and
  // be cancelled.
  GridWindow w(0, grid_testing::LargeTableSql(3000000));
  const fs::path csv = w.folder.path() / "big.csv";
  SaveAnswer answer(csv);
  QTest::keyClick(w.grid, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
  // The key click returns once the save dialog is answered, while the export keeps running.
  ASSERT_TRUE(w.grid->Exporter().Running());
  EXPECT_EQ(w.grid->Exporter().Progress(), nullptr) << "no progress dialog at once";
  QTRY_VERIFY_WITH_TIMEOUT(w.grid->Exporter().Progress() != nullptr, 5000);
  ASSERT_TRUE(w.grid->Exporter().Running()) << "the export must still run to be cancelled";
  // The first QPushButton child of the progress dialog is taken as its cancel button.
  auto* cancel = w.grid->Exporter().Progress()->findChild<QPushButton*>();
  ASSERT_NE(cancel, nullptr);
  QTest::mouseClick(cancel, Qt::LeftButton);
  WaitForExport(w);
  EXPECT_FALSE(fs::exists(csv));
  // No partial or temporary file whose name contains big.csv may stay behind.
  for (const auto& entry : fs::directory_iterator(w.folder.path())) {
    EXPECT_EQ(entry.path().filename().string().find("big.csv"), std::string::npos) << entry.path();
  }
  EXPECT_TRUE(TestApplication::TakeErrors().empty());
}

}  // namespace
