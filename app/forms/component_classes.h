#pragma once
// The component classes a form description may name: how each is created and how each of its
// stored settings is applied.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/forms/form_description.h"
#include "app/forms/read_error.h"
#include "data/core/component.h"

namespace app {

// A created component: a control (owned by its parent widget) or a non-visual component
// (owned by the form).
struct TComponentRef {
  const TComponentDescription* description = nullptr;
  QWidget* control = nullptr;
  core::TComponent* component = nullptr;
};

// The component as a T; raises EReadError when it is no T.
template <typename T>
T* ComponentAs(const TComponentRef& ref);

using TNotifyEvent = std::function<void(QObject* sender)>;

// What a setting that names another component or an event handler looks up.
class TNameResolver {
 public:
  virtual ~TNameResolver() = default;
  // Raise EReadError when there is no such component or handler.
  virtual const TComponentRef& Component(std::string_view name) const = 0;
  virtual TNotifyEvent EventHandler(std::string_view name) const = 0;
};

// When a setting is applied while the form is read: its own settings on creation, references to
// other components once all exist, and Active after the layout is adapted.
enum class TPropertyStage { psCreate, psLinks, psActive };

struct TComponentClass {
  std::string_view name;
  // One of the two is set: a control is created under its parent, a non-visual one on its own.
  QWidget* (*createControl)(QWidget* parent) = nullptr;
  std::unique_ptr<core::TComponent> (*createComponent)() = nullptr;
};

struct TPropertySetter {
  std::string_view className;
  std::string_view property;
  TPropertyStage stage;
  void (*apply)(const TComponentRef& target, std::string_view value, const TNameResolver& names);
};

// Raise EReadError for a class or a property that is not known.
const TComponentClass& FindComponentClass(std::string_view className);
const TPropertySetter& FindPropertySetter(std::string_view className, std::string_view property);

template <typename T>
T* ComponentAs(const TComponentRef& ref) {
  T* object = nullptr;
  if constexpr (std::is_base_of_v<QWidget, T>) {
    object = dynamic_cast<T*>(ref.control);
  } else {
    object = dynamic_cast<T*>(ref.component);
  }
  if (object == nullptr) {
    throw EReadError("Invalid class of " + std::string(ref.description->name));
  }
  return object;
}

}  // namespace app
