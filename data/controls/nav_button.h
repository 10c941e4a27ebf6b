#pragma once
// TNavButton: one button of the record navigator. It never takes the keyboard focus, clicks on
// a press and release over it, and can repeat its action while held.
//
// Held state: a left press on the enabled button starts it; moving off shows the button raised
// (and pauses a repeat), moving back shows it pressed again; a release ends it and clicks when
// over the button. Becoming disabled ends it without a click.
#include <QTimer>
#include <QWidget>
#include <functional>

#include "data/controls/navigate_btn.h"

namespace controls {

enum class TNavRepeat { None, WhileHeld };

class TNavButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRepeatDelayMs = 400;
  static constexpr int kRepeatIntervalMs = 100;

  TNavButton(TNavigateBtn kind, QWidget* parent);

  TNavigateBtn Kind() const { return kind_; }
  void SetRepeat(TNavRepeat repeat) { repeat_ = repeat; }
  // Runs on a click and on each repeat; its errors are reported (error_reporter.h), and a failed
  // repeat ends the hold.
  void SetAction(std::function<void()> action) { action_ = std::move(action); }

  // Shown pressed: held with the pointer over it.
  bool IsDown() const { return held_ && over_; }
  bool IsRepeating() const { return repeatTimer_.isActive(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetOver(bool over);
  void EndHold();
  void RepeatTick();

  TNavigateBtn kind_;
  TNavRepeat repeat_ = TNavRepeat::None;
  std::function<void()> action_;
  bool held_ = false;
  bool over_ = false;
  QTimer repeatTimer_;
};

}  // namespace controls
