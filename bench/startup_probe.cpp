// The main window as the program starts it, reporting on stdout the monotonic clock (seconds)
// when the grid has first painted and when the table's background count is done, and the
// first frame as the X server holds it: "frame start-up painted P held H fit F mark M". It exits with
// 3 when a frame shows fewer rows than the dataset holds.
//
// With --frames it goes on, once each frame has settled, through what changes the rows that
// fit: the window twice as tall, maximised, restored, back to its height, a column moved and a
// Refresh, printing a frame line for each; with --marks through the edit and insert states, for
// the indicator's marks. Each frame line ends with the height of the current row's mark. bench/startup_under_xvfb.py and the shell's tests
// under X launch it.
#include <time.h>

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/application.h"
#include "data/controls/db_grid.h"
#include "data/controls/grid_columns.h"
#include "data/controls/idle_work.h"
#include "data/core/dataset.h"
#include "data/core/field.h"
#include "data/core/table.h"

namespace {

// The grid's rows as the X server holds them: read back from the screen, never painted afresh.
struct TPaintedRows {
  int painted = 0;  // data rows whose cells hold any ink on the screen
  int held = 0;     // records the dataset holds with any text: what the rows should show
  int fit = 0;      // data rows that fit whole
  int mark = 0;     // the current row's indicator mark: its height in pixels
};

bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) < 48 && std::abs(qGreen(a) - b.green()) < 48 && std::abs(qBlue(a) - b.blue()) < 48;
}

bool HasInk(const QImage& shot, QRect cell, QColor base, QColor highlight) {
  // Inside the cell's edges, where the lines and the focus rectangle are drawn.
  cell = cell.adjusted(2, 2, -2, -2).intersected(shot.rect());
  for (int y = cell.top(); y <= cell.bottom(); ++y) {
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QRgb pixel = shot.pixel(x, y);
      if (!Near(pixel, base) && !Near(pixel, highlight)) {
        return true;
      }
    }
  }
  return false;
}

// Grabs the grid's window from the X server (QScreen::grabWindow on its window id) and counts
// the data rows with ink: a pixel of neither the cell's base colour nor its highlight.
TPaintedRows CountPaintedRows(const controls::TDBGrid& grid) {
  TPaintedRows rows;
  rows.fit = grid.VisibleRowCount();
  // Records held with something to show (an inserted record shows nothing yet).
  if (const core::TDataSet* ds = grid.DataSet()) {
    for (int r = 0; r < ds->RecordsHeld(); ++r) {
      bool text = false;
      for (int c = 0; c < grid.ColumnCount() && !text; ++c) {
        text = !controls::CellText(*ds, r, *grid.ColumnField(c)).isEmpty();
      }
      rows.held += text ? 1 : 0;
    }
  }
  QWidget* window = grid.window();
  QScreen* screen = window->screen();
  if (screen == nullptr) {
    return rows;
  }
  const QImage shot = screen->grabWindow(window->winId()).toImage();
  const QWidget* viewport = grid.viewport();
  const QColor base = grid.palette().color(QPalette::Base);
  const QColor highlight = grid.palette().color(QPalette::Highlight);
  for (int r = 0; r < rows.fit; ++r) {
    bool ink = false;
    for (int c = grid.LeftColumn(); c < grid.ColumnCount() && !ink; ++c) {
      const QRect cell = grid.CellRect(r, c).intersected(viewport->rect());  // a last column shown in part
      if (!cell.isEmpty()) {
        ink = HasInk(shot, QRect(viewport->mapTo(window, cell.topLeft()), cell.size()), base, highlight);
      }
    }
    rows.painted += ink ? 1 : 0;
  }
  // Rows of the indicator cell, inside its bevel, holding the mark's colour.
  const QRect indicator = grid.IndicatorRect(grid.CurrentRow()).adjusted(1, 1, -1, -1);
  const QPoint origin = viewport->mapTo(window, indicator.topLeft());
  const QColor ink = grid.palette().color(QPalette::ButtonText);
  for (int y = 0; y < indicator.height(); ++y) {
    bool marked = false;
    for (int x = 0; x < indicator.width() && !marked; ++x) {
      const QPoint at = origin + QPoint(x, y);
      marked = shot.rect().contains(at) && Near(shot.pixel(at), ink);
    }
    rows.mark += marked ? 1 : 0;
  }
  return rows;
}

QString FrameLine(const QString& what, const TPaintedRows& rows) {
  return QStringLiteral("frame %1 painted %2 held %3 fit %4 mark %5")
      .arg(what)
      .arg(rows.painted)
      .arg(rows.held)
      .arg(rows.fit)
      .arg(rows.mark);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Step {
  const char* name;
  std::function<void()> act;  // what changes before the frame is read
};

class Probe : public QObject {
 public:
  explicit Probe(std::vector<Step> steps) : steps_(std::move(steps)) {
    settled_.setSingleShot(true);
    settled_.setInterval(400);
    connect(&settled_, &QTimer::timeout, this, [this] { ReadFrame(); });
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Paint) {
      return false;
    }
    if (!painted_) {
      painted_ = true;
      // After this paint has been drawn and flushed.
      QTimer::singleShot(0, [] { std::printf("painted %.6f\n", Now()); });
      auto* poll = new QTimer(this);
      connect(poll, &QTimer::timeout, this, [this, poll] {
        if (!app::Form1->IdleWork()->WorkRemains()) {
          std::printf("counted %.6f\n", Now());
          poll->stop();
          counted_ = true;
          QuitWhenDone();
        }
      });
      poll->start(2);
    }
    // A frame is read once no paint has come for a while: nothing is pressed meanwhile.
    if (next_ <= steps_.size()) {
      settled_.start();
    }
    return false;
  }

  int ExitCode() const { return failed_ ? 3 : 0; }

 private:
  void ReadFrame() {
    const TPaintedRows rows = CountPaintedRows(*app::Form1->DBGrid1);
    const char* what = next_ == 0 ? "start-up" : steps_[next_ - 1].name;
    std::printf("%s\n", FrameLine(QString::fromLatin1(what), rows).toLocal8Bit().constData());
    std::fflush(stdout);
    failed_ = failed_ || rows.painted != rows.held;
    if (next_ < steps_.size()) {
      try {
        steps_[next_++].act();
      } catch (const std::exception& error) {  // none leaves into Qt's timer
        std::printf("failed %s\n", error.what());
        failed_ = true;
      }
      settled_.start();  // also when the change paints nothing
      return;
    }
    next_ = steps_.size() + 1;
    QuitWhenDone();
  }

  void QuitWhenDone() {
    if (counted_ && next_ > steps_.size()) {
      std::fflush(stdout);
      QCoreApplication::quit();
    }
  }

  std::vector<Step> steps_;
  std::size_t next_ = 0;  // the step whose frame comes next; past the end: all read
  QTimer settled_;
  bool painted_ = false;
  bool counted_ = false;
  bool failed_ = false;
};

std::vector<Step> FrameSteps() {
  auto* form = app::Form1;
  const QSize start = form->size();
  return {
      {"taller",
       [form, start] {
         form->move(0, 0);
         form->resize(start.width(), 2 * start.height());
       }},
      {"maximised", [form] { form->showMaximized(); }},
      {"restored", [form] { form->showNormal(); }},
      {"shorter", [form, start] { form->resize(start); }},
      {"column-moved",
       [form] {
         // What a drag of the second column's title past the fourth does when it ends.
         if (form->DBGrid1->ColumnCount() > 3) {
           form->DBGrid1->ColumnField(1)->SetIndex(form->DBGrid1->ColumnField(3)->Index());
         }
       }},
      {"refreshed", [form] { form->Table1->Refresh(); }},
  };
}

// The indicator's three marks: browse (the start-up frame), edit and insert.
std::vector<Step> MarkSteps() {
  auto* table = app::Form1->Table1;
  return {
      {"edit", [table] { table->Edit(); }},
      {"insert",
       [table] {
         table->Cancel();
         table->Insert();
       }},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  app::Application::PrepareEnvironment();
  app::Application application(argc, argv);
  std::printf("started %.6f\n", Now());
  app::Form1 = new app::TForm1();
  Probe probe(mode == "--frames" ? FrameSteps() : mode == "--marks" ? MarkSteps() : std::vector<Step>{});
  app::Form1->DBGrid1->installEventFilter(&probe);
  app::Form1->DBGrid1->viewport()->installEventFilter(&probe);
  app::Form1->show();
  application.exec();
  delete app::Form1;
  app::Form1 = nullptr;
  return probe.ExitCode();
}
