#include "app/Unit1.h"

#include <QScreen>
#include <array>

#include "app/form1_description.h"
#include "app/form_accessible.h"
#include "app/forms/form_scroll_area.h"
#include "app/forms/std_controls.h"
#include "app/pane_cycle.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/controls/idle_work.h"
#include "data/core/data_source.h"
#include "data/core/query.h"
#include "data/core/table.h"

namespace app {

TForm1* Form1 = nullptr;

namespace {

struct THandlerEntry {
  std::string_view name;
  void (TForm1::*method)(QObject*);
};

constexpr std::array kHandlers = {
    THandlerEntry{"Button1Click", &TForm1::Button1Click},
    THandlerEntry{"Button2Click", &TForm1::Button2Click},
    THandlerEntry{"Button3Click", &TForm1::Button3Click},
};

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), scrollArea_(new TFormScrollArea(this)) {
  InstallFormAccessible();
  try {
    TFormReader reader(Form1Description(), *this, *scrollArea_, owned_,
                       [this](std::string_view name) { return Handler(name); });
    reader.CreateComponents();
    DBGrid1 = reader.Find<controls::TDBGrid>("DBGrid1");
    Panel1 = reader.Find<TPanel>("Panel1");
    Panel2 = reader.Find<TPanel>("Panel2");
    Table1 = reader.Find<core::TTable>("Table1");
    DBNavigator1 = reader.Find<controls::TDBNavigator>("DBNavigator1");
    DataSource1 = reader.Find<core::TDataSource>("DataSource1");
    Query1 = reader.Find<core::TQuery>("Query1");
    Memo1 = reader.Find<TMemo>("Memo1");
    Button1 = reader.Find<TButton>("Button1");
    Button2 = reader.Find<TButton>("Button2");
    Button3 = reader.Find<TButton>("Button3");
    reader.ResolveLinks();
    reader.AdaptLayout(qRound(screen()->logicalDotsPerInch()));
    reader.OpenDatasets();
    // The table's count comes in the background, once the first rows are on the screen.
    idleWork_ = new controls::TIdleWork(this);
    idleWork_->Add(Table1);
    idleWork_->StartAfterFirstPaint(DBGrid1);
    // F6 and Shift+F6 reach the panes that Tab inside the grid never leaves.
    InstallPaneCycle(*this, {{DBGrid1}, {Memo1}, {Button1, Button2, Button3}});
    create();
    // Qt would give the first activation's focus to the first focusable child of the window.
    DBGrid1->setFocus(Qt::ActiveWindowFocusReason);
  } catch (...) {
    DestroyComponents();
    throw;
  }
}

TForm1::~TForm1() { DestroyComponents(); }

void TForm1::Button1Click(QObject* /*Sender*/) {}

void TForm1::Button2Click(QObject* /*Sender*/) {}

void TForm1::Button3Click(QObject* /*Sender*/) { Query1->ExecSQL(); }

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scrollArea_->setGeometry(rect());
}

TNotifyEvent TForm1::Handler(std::string_view name) {
  for (const THandlerEntry& entry : kHandlers) {
    if (entry.name == name) {
      return [this, method = entry.method](QObject* sender) { (this->*method)(sender); };
    }
  }
  return {};
}

// Children follow their parents in creation order, so the reverse order destroys every
// control's children, the last first, before the control itself.
void TForm1::DestroyComponents() {
  delete idleWork_;
  idleWork_ = nullptr;
  while (!owned_.controls.empty()) {
    delete owned_.controls.back().data();
    owned_.controls.pop_back();
  }
  DBGrid1 = nullptr;
  Panel1 = Panel2 = nullptr;
  DBNavigator1 = nullptr;
  Memo1 = nullptr;
  Button1 = Button2 = Button3 = nullptr;
  while (!owned_.components.empty()) {
    owned_.components.pop_back();
  }
  Table1 = nullptr;
  DataSource1 = nullptr;
  Query1 = nullptr;
}

}  // namespace app
