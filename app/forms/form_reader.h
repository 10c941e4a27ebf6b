#pragma once
// Applies a stored form description to a form, in the steps of creating the window:
//   1. CreateComponents: the form's own settings, then each component in the description's
//      order with its settings, then the tab order;
//   2. ResolveLinks: the settings that name another component or a handler, in the order the
//      description holds them;
//   3. AdaptLayout: the font for the screen's density, then every component's place and size
//      scaled by the measured height of "0" over the design height;
//   4. OpenDatasets: the Active settings, in creation order.
// Each step raises what its settings raise; what was created so far stays with the form.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/component_classes.h"
#include "app/forms/form_description.h"

namespace app {

class TFormScrollArea;

// What reading a form creates, in creation order: the controls (owned by their parent widgets,
// listed here so that the form can destroy them in its own order) and the non-visual
// components (owned here).
struct TOwnedComponents {
  std::vector<QPointer<QWidget>> controls;
  std::vector<std::unique_ptr<core::TComponent>> components;
};

class TFormReader : public TNameResolver {
 public:
  using THandlerLookup = std::function<TNotifyEvent(std::string_view name)>;

  // Controls whose parent is the form go into the scroll area's client; everything created is
  // appended to `owned`. `handlers` gives the form's event handlers.
  TFormReader(const TFormDescription& description, QWidget& form, TFormScrollArea& scrollArea, TOwnedComponents& owned,
              THandlerLookup handlers);

  void CreateComponents();
  void ResolveLinks();
  // REQUIRES: CreateComponents() has run.
  void AdaptLayout(int pixelsPerInch);
  void OpenDatasets();

  const TComponentRef& Component(std::string_view name) const override;
  TNotifyEvent EventHandler(std::string_view name) const override;

  // The component of that name as a T; raises EReadError when there is none or it is no T.
  template <typename T>
  T* Find(std::string_view name) const {
    return ComponentAs<T>(Component(name));
  }

 private:
  void ApplyFormSettings();
  void CreateComponent(const TComponentDescription& description);
  void ApplyProperties(TPropertyStage stage);
  void SetTabOrder();
  void AppendTabStops(std::string_view parent, std::vector<QWidget*>& chain) const;
  QWidget* ParentControl(std::string_view parent) const;

  const TFormDescription& description_;
  QWidget& form_;
  TFormScrollArea& scrollArea_;
  TOwnedComponents& owned_;
  THandlerLookup handlers_;
  std::vector<TComponentRef> components_;  // in creation order
  bool created_ = false;                   // CreateComponents() has run
};

}  // namespace app
