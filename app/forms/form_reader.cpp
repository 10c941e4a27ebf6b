/*
 * Turns a form description into widgets and components in separate passes, each walking
 * components_, the created components in description order. components_ holds pointers into the
 * description, which must therefore outlive the reader. Creation applies only psCreate settings,
 * while ResolveLinks and OpenDatasets run the same loop for their own stage. AdaptLayout rescales
 * what creation placed in design pixels.
 */
#include "app/forms/form_reader.h"

#include <QFontMetrics>
#include <algorithm>

#include "app/forms/form_scaling.h"
#include "app/forms/form_scroll_area.h"
#include "app/forms/panel.h"
#include "app/forms/system_colors.h"
#include "data/core/require.h"

namespace app {

TFormReader::TFormReader(const TFormDescription& description, QWidget& form, TFormScrollArea& scrollArea,
                         TOwnedComponents& owned, THandlerLookup handlers)
    : description_(description), form_(form), scrollArea_(scrollArea), owned_(owned), handlers_(std::move(handlers)) {}

void TFormReader::CreateComponents() {
  ApplyFormSettings();
  // With room reserved, pushing refs never reallocates, so a reference returned by Component stays
  // valid while later components are created.
  components_.reserve(description_.components.size());
  for (const TComponentDescription& component : description_.components) {
    CreateComponent(component);
  }
  SetTabOrder();
  // Set only after every step succeeded; after a throw, AdaptLayout stays forbidden.
  created_ = true;
}

void TFormReader::ApplyFormSettings() {
  form_.setObjectName(DescriptionText(description_.name));
  form_.setWindowTitle(DescriptionText(description_.caption));
  form_.move(description_.position);
  form_.resize(description_.clientSize);
  QPalette palette = form_.palette();
  palette.setColor(QPalette::Window, SystemColor(description_.color));
  palette.setColor(QPalette::WindowText, SystemColor(description_.fontColor));
  form_.setPalette(palette);
  QFont font(DescriptionText(description_.fontFamily));
  // A negative stored height is a pixel height, so -11 becomes a pixel size of 11.
  font.setPixelSize(-description_.fontHeight);
  form_.setFont(font);
}

void TFormReader::CreateComponent(const TComponentDescription& description) {
  const TComponentClass& componentClass = FindComponentClass(description.className);
  TComponentRef ref{&description};
  const QString name = DescriptionText(description.name);
  if (componentClass.createControl != nullptr) {
    // Parents are looked up among the components created so far, so a parent must come earlier in
    // the description; a non-visual parent raises.
    ref.control = componentClass.createControl(ParentControl(description.parent));
    // Listed at once, so the control stays known to the form even if one of its settings throws
    // below.
    owned_.controls.emplace_back(ref.control);
    ref.control->setObjectName(name);
    ref.control->setGeometry(description.bounds);
    SetAlign(ref.control, description.align);
  } else {
    owned_.components.push_back(componentClass.createComponent());
    ref.component = owned_.components.back().get();
    ref.component->SetName(std::string(description.name));
  }
  components_.push_back(ref);
  for (const TPropertyValue& property : description.properties) {
    // Every setting's entry is looked up here, whatever its stage, so an unknown property fails
    // during creation, before any link is resolved.
    const TPropertySetter& setter = FindPropertySetter(description.className, property.name);
    if (setter.stage == TPropertyStage::psCreate) {
      setter.apply(ref, property.value, *this);
    }
  }
}

QWidget* TFormReader::ParentControl(std::string_view parent) const {
  // The form's own name stands for the scroll area's client, where top-level controls go.
  if (parent == description_.name) {
    return scrollArea_.Client();
  }
  const TComponentRef& ref = Component(parent);
  if (ref.control == nullptr) {
    throw EReadError(std::string(parent) + " cannot hold controls");
  }
  return ref.control;
}

// The tab stops in the order of the parents' tab orders, depth first, chained in that order.
void TFormReader::SetTabOrder() {
  std::vector<QWidget*> chain;
  AppendTabStops(description_.name, chain);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    QWidget::setTabOrder(chain[i - 1], chain[i]);
  }
}

void TFormReader::AppendTabStops(std::string_view parent, std::vector<QWidget*>& chain) const {
  std::vector<const TComponentRef*> children;
  for (const TComponentRef& ref : components_) {
    if (ref.control != nullptr && ref.description->parent == parent) {
      children.push_back(&ref);
    }
  }
  // The sort is stable, so equal tab orders keep creation order; Panel2's children come out as the
  // navigator (0), the memo (1), then the buttons (2, 3 and 4).
  std::stable_sort(children.begin(), children.end(), [](const TComponentRef* a, const TComponentRef* b) {
    return a->description->tabOrder < b->description->tabOrder;
  });
  for (const TComponentRef* child : children) {
    // Only tab-focusable controls join the chain, but the children of every control are still
    // visited.
    if ((child->control->focusPolicy() & Qt::TabFocus) != 0) {
      chain.push_back(child->control);
    }
    AppendTabStops(child->description->name, chain);
  }
}

void TFormReader::ResolveLinks() { ApplyProperties(TPropertyStage::psLinks); }

void TFormReader::OpenDatasets() { ApplyProperties(TPropertyStage::psActive); }

void TFormReader::ApplyProperties(TPropertyStage stage) {
  for (const TComponentRef& ref : components_) {
    for (const TPropertyValue& property : ref.description->properties) {
      const TPropertySetter& setter = FindPropertySetter(ref.description->className, property.name);
      if (setter.stage == stage) {
        setter.apply(ref, property.value, *this);
      }
    }
  }
}

void TFormReader::AdaptLayout(int pixelsPerInch) {
  ALMAZI_REQUIRE(created_);
  // At 144 pixels per inch, the stored -11 is not that density's default of -16, so it becomes
  // MulDiv(-11, 144, 96) = -17, a pixel size of 17.
  const int fontHeight = AdaptedFontHeight(description_.fontHeight, pixelsPerInch, description_.designPixelsPerInch);
  QFont font = form_.font();
  font.setPixelSize(-fontHeight);
  form_.setFont(font);
  const int textHeight = QFontMetrics(font).boundingRect(QStringLiteral("0")).height();
  const auto scale = [&](int value) { return ScaledToTextHeight(value, textHeight, description_.designTextHeight); };
  for (const TComponentRef& ref : components_) {
    if (ref.control != nullptr) {
      const QRect g = ref.control->geometry();
      // Every control is scaled, aligned ones too, and each coordinate and size is rounded
      // separately by MulDiv.
      ref.control->setGeometry(scale(g.x()), scale(g.y()), scale(g.width()), scale(g.height()));
    }
  }
  scrollArea_.Realign();
  for (const TComponentRef& ref : components_) {
    if (auto* panel = qobject_cast<TPanel*>(ref.control)) {
      panel->Realign();
    }
  }
}

const TComponentRef& TFormReader::Component(std::string_view name) const {
  // If two components share a name, the first one wins.
  for (const TComponentRef& ref : components_) {
    if (ref.description->name == name) {
      return ref;
    }
  }
  throw EReadError("Component " + std::string(name) + " not found");
}

TNotifyEvent TFormReader::EventHandler(std::string_view name) const {
  // An absent lookup and a lookup that returns an empty function both end in EReadError.
  TNotifyEvent handler = handlers_ ? handlers_(name) : TNotifyEvent();
  if (!handler) {
    throw EReadError("Method " + std::string(name) + " not found");
  }
  return handler;
}

}  // namespace app
