#pragma once
// Unit1: the main window TForm1, read from its stored description, and its click handlers.
#include <QWidget>

#include "app/forms/form_reader.h"
#include "app/forms/std_controls.h"

namespace controls {
class TIdleWork;
class TDBGrid;
class TDBNavigator;
}  // namespace controls

namespace core {
class TDataSource;
class TQuery;
class TTable;
}  // namespace core

namespace app {

class TFormScrollArea;

class TForm1 : public QWidget {
  Q_OBJECT
 public:
  controls::TDBGrid* DBGrid1 = nullptr;
  TPanel* Panel1 = nullptr;
  TPanel* Panel2 = nullptr;
  core::TTable* Table1 = nullptr;
  controls::TDBNavigator* DBNavigator1 = nullptr;
  core::TDataSource* DataSource1 = nullptr;
  core::TQuery* Query1 = nullptr;
  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;
  TButton* Button2 = nullptr;
  TButton* Button3 = nullptr;

  // The background work of the window's datasets (the table's count), for measurements.
  const controls::TIdleWork* IdleWork() const { return idleWork_; }

  void Button1Click(QObject* Sender);
  void Button2Click(QObject* Sender);
  void Button3Click(QObject* Sender);

  // Reads Form1Description(): creates the components, resolves their links, adapts the layout
  // to the screen, opens Table1 then Query1, and creates the window, still hidden, with the
  // focus set to go to the grid when it is first activated. A failure destroys what was
  // created (as the destructor does) and propagates.
  explicit TForm1(QWidget* parent = nullptr);
  // Destroys the controls, the last child first, then Query1, DataSource1 and Table1; an edit
  // still open in Table1 is dropped.
  ~TForm1() override;

  // The scroll area that holds the client area, for its scroll bars.
  TFormScrollArea* ScrollArea() const { return scrollArea_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TNotifyEvent Handler(std::string_view name);
  void DestroyComponents();

  TFormScrollArea* scrollArea_;
  TOwnedComponents owned_;
  controls::TIdleWork* idleWork_ = nullptr;  // stopped before the components go
};

// The main window, set while it is created and cleared when that fails.
extern TForm1* Form1;

}  // namespace app
