#pragma once
// A window with a data grid over a table T in an alias folder, and a line edit below it that
// stands for the window's other controls; driven by real key and mouse events.
#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "data/controls/cell_editor.h"
#include "data/controls/db_grid.h"
#include "data/core/data_link.h"
#include "data/core/data_source.h"
#include "data/core/table.h"
#include "support/counted_table.h"
#include "support/sqlite_file.h"
#include "support/test_application.h"

namespace grid_testing {

using testing_support::TestApplication;

// Typed columns: an integer key, a required string, an integer, a float, a date and a memo.
inline constexpr const char* kTypedSchema =
    "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(20) NOT NULL, QTY INTEGER, PRICE FLOAT, "
    "WHEN_ DATE, NOTE MEMO)";

// Column indexes of kTypedSchema.
enum Col { kId, kName, kQty, kPrice, kWhen, kNote };

// Rows 1..n: NAME 'R<i>', QTY 10*i, PRICE i+0.5, WHEN_ 2020-01-01 plus i-1 days, NOTE on even rows.
inline std::string TypedRows(int n) {
  return "BEGIN; WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<" + std::to_string(n) +
         ") INSERT INTO T SELECT x, 'R' || x, 10 * x, x + 0.5, date('2020-01-01', '+' || (x - 1) || ' days'), "
         "CASE WHEN x % 2 = 0 THEN 'note ' || x END FROM c; COMMIT;";
}

// A table T(ID, NAME, CITY, QTY) of that many records: large enough that a pass over the whole
// table (a search for what is not there, an export) runs for a while.
inline std::string LargeTableSql(int rows) {
  return "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), CITY VARCHAR(40), QTY INTEGER);"
         "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < " +
         std::to_string(rows) + ") INSERT INTO T SELECT x, 'name number ' || x, 'city of record ' || x, x FROM c;";
}

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GridWindow {
 public:
  explicit GridWindow(int rows, const std::string& schema = kTypedSchema, int width = 640, int height = 260) {
    testing_support::ExecSql(file(), schema);
    if (rows > 0) {
      testing_support::ExecSql(file(), TypedRows(rows));
    }
    testing_support::CountInAdvance(folder.path(), "T.db");
    table.SetDatabaseName("TESTDB");
    table.SetTableName("T.db");
    source.SetDataSet(&table);

    window = std::make_unique<QWidget>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    window->setFont(font);
    auto* layout = new QVBoxLayout(window.get());
    grid = new controls::TDBGrid(window.get());
    memo = new QLineEdit(window.get());
    layout->addWidget(grid, 1);
    layout->addWidget(memo);
    grid->SetDataSource(&source);
    window->resize(width, height);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    grid->setFocus();
    table.Open();
    TestApplication::TakeErrors();
  }
  ~GridWindow() {
    window.reset();  // the grid goes before the table and its source
  }

  std::filesystem::path file() const { return folder / "T.db"; }
  std::string FileValue(const std::string& sql) const { return testing_support::QueryText(file(), sql); }
  std::string FileCount() const { return FileValue("SELECT count(*) FROM T"); }

  core::TField* Field(int column) const { return table.Fields(column); }
  // The current record's field as shown ("" on an empty table).
  std::string Text(int column) const { return Field(column)->DisplayText(); }
  std::string Id() const { return Text(kId); }
  core::TDataSetState State() const { return table.State(); }
  controls::TCellEditor* Editor() const { return grid->Editor(); }
  std::string EditorText() const { return Editor()->text().toStdString(); }

  // Keys go where a user's keys go: to the focused widget.
  QWidget* Target() const {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus : grid;
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Target(), key, mods); }
  void Type(const char* text) { QTest::keyClicks(Target(), QString::fromUtf8(text)); }

  QPoint CellCenter(int row, int column) const { return grid->CellRect(row, column).center(); }
  void Press(QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(grid->viewport(), button, Qt::NoModifier, pos);
    QTest::mouseRelease(grid->viewport(), button, Qt::NoModifier, pos);
  }
  void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton) {
    Press(CellCenter(row, column), button);
  }

  testing_support::AliasFolder folder;
  core::TTable table{"Table1"};
  core::TDataSource source{"DataSource1"};
  std::unique_ptr<QWidget> window;
  controls::TDBGrid* grid = nullptr;
  QLineEdit* memo = nullptr;
};

// Answers the next modal message box, once it is up, with the given action.
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QMessageBox*)> answer) : answer_(std::move(answer)) {
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr && box->isVisible()) {
        poll_.stop();
        shown = box->text().toStdString();
        answer_(box);
      }
    });
    poll_.start(5);
  }
  std::string shown;  // the text of the box answered

 private:
  std::function<void(QMessageBox*)> answer_;
  QTimer poll_;
};

inline std::function<void(QMessageBox*)> Clicks(const char* buttonText) {
  return [buttonText](QMessageBox* box) {
    for (QAbstractButton* b : box->buttons()) {
      if (b->text() == QLatin1String(buttonText)) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
  };
}

inline std::function<void(QMessageBox*)> Presses(Qt::Key key) {
  return [key](QMessageBox* box) { QTest::keyClick(box, key); };
}

}  // namespace grid_testing
