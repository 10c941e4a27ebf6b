/*
 * Holds two constant tables: the component classes, each with the factory that creates it, and the
 * settings, each keyed by class and property with the stage at which the reader applies it. The
 * reader looks a class up by name, creates it, then looks up one setter per stored property. Both
 * lookups take the first exact match and raise EReadError when there is none. The setters parse
 * the stored text strictly, accepting only the spellings the designer writes, and otherwise raise
 * EReadError naming the value and the component.
 */
#include "app/forms/component_classes.h"

#include <array>
#include <charconv>
#include <string>

#include "app/forms/form_description.h"
#include "app/forms/read_error.h"
#include "app/forms/std_controls.h"
#include "app/forms/system_colors.h"
#include "data/controls/db_grid.h"
#include "data/controls/db_navigator.h"
#include "data/controls/error_reporter.h"
#include "data/core/data_source.h"
#include "data/core/query.h"
#include "data/core/table.h"

namespace app {

namespace {

// Marked noreturn so the parsers below can end in this call without returning a value.
[[noreturn]] void InvalidValue(const TComponentRef& target, std::string_view value) {
  throw EReadError("Invalid property value " + std::string(value) + " of " + std::string(target.description->name));
}

// The match is case-sensitive, so "true" or "1" is rejected.
bool ParseBool(const TComponentRef& target, std::string_view value) {
  if (value == "True" || value == "False") {
    return value == "True";
  }
  InvalidValue(target, value);
}

int ParseInt(const TComponentRef& target, std::string_view value) {
  int result = 0;
  // The whole text must be the number. "12px" stops early and fails the end check, an empty text
  // or a leading "+" fails to parse, and a value beyond int's range reports out of range.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (error != std::errc() || end != value.data() + value.size()) {
    InvalidValue(target, value);
  }
  return result;
}

TBevelCut ParseBevel(const TComponentRef& target, std::string_view value) {
  if (value == "bvNone") {
    return TBevelCut::bvNone;
  }
  if (value == "bvLowered") {
    return TBevelCut::bvLowered;
  }
  if (value == "bvRaised") {
    return TBevelCut::bvRaised;
  }
  InvalidValue(target, value);
}

// Copies the view into a string for the setters that take std::string.
std::string Text(std::string_view value) { return std::string(value); }

template <typename T>
QWidget* CreateControl(QWidget* parent) {
  return new T(parent);
}

template <typename T>
std::unique_ptr<core::TComponent> CreateComponent() {
  return std::make_unique<T>();
}

QWidget* CreateButton(QWidget* parent) {
  // Neither default nor auto-default, so no button takes the default role that Enter triggers in a
  // dialog.
  auto* button = new TButton(parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// Each entry sets exactly one factory; the reader creates a control when createControl is set and
// a non-visual component otherwise.
constexpr std::array kClasses = {
    TComponentClass{"TPanel", &CreateControl<TPanel>, nullptr},
    TComponentClass{"TDBGrid", &CreateControl<controls::TDBGrid>, nullptr},
    TComponentClass{"TDBNavigator", &CreateControl<controls::TDBNavigator>, nullptr},
    TComponentClass{"TMemo", &CreateControl<TMemo>, nullptr},
    TComponentClass{"TButton", &CreateButton, nullptr},
    TComponentClass{"TTable", nullptr, &CreateComponent<core::TTable>},
    TComponentClass{"TDataSource", nullptr, &CreateComponent<core::TDataSource>},
    TComponentClass{"TQuery", nullptr, &CreateComponent<core::TQuery>},
};

using enum TPropertyStage;

// Every stored property needs an entry here, or reading fails. Settings that name another
// component are psLinks because the named one may come later in the description: DBGrid1 is
// second, while the DataSource1 it names is tenth.
const std::array kSetters = {
    TPropertySetter{"TPanel", "BevelOuter", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<TPanel>(t)->SetBevelOuter(ParseBevel(t, v));
                    }},
    // The panels draw one bevel; an inner one is not offered.
    TPropertySetter{"TPanel", "BevelInner", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      // Only checks the value: bvNone passes, a known other cut raises, and an
                      // unknown name raises inside ParseBevel.
                      if (ParseBevel(t, v) != TBevelCut::bvNone) {
                        InvalidValue(t, v);
                      }
                    }},
    TPropertySetter{"TPanel", "BevelWidth", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<TPanel>(t)->SetBevelWidth(ParseInt(t, v));
                    }},
    // The panels show no caption; only the empty one is offered.
    TPropertySetter{"TPanel", "Caption", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      if (!v.empty()) {
                        InvalidValue(t, v);
                      }
                    }},
    TPropertySetter{"TPanel", "Color", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      // Changes only the panel's Window role, the background; the other roles keep
                      // their current values.
                      QPalette palette = t.control->palette();
                      palette.setColor(QPalette::Window, SystemColor(v));
                      t.control->setPalette(palette);
                    }},
    TPropertySetter{"TDBGrid", "DataSource", psLinks,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver& names) {
                      // Component raises when DataSource1 does not exist, and ComponentAs raises
                      // when it is not a data source.
                      ComponentAs<controls::TDBGrid>(t)->SetDataSource(
                          ComponentAs<core::TDataSource>(names.Component(v)));
                    }},
    TPropertySetter{"TDBNavigator", "DataSource", psLinks,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver& names) {
                      ComponentAs<controls::TDBNavigator>(t)->SetDataSource(
                          ComponentAs<core::TDataSource>(names.Component(v)));
                    }},
    TPropertySetter{"TMemo", "Lines", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<TMemo>(t)->setPlainText(DescriptionText(v));
                    }},
    TPropertySetter{"TMemo", "WordWrap", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      auto* memo = ComponentAs<TMemo>(t);
                      const bool wrap = ParseBool(t, v);
                      // Both modes are set: the line wrap mode turns wrapping at the widget's
                      // width on or off, and the word wrap mode lets it break between words. False
                      // turns both off.
                      memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
                      memo->setWordWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
                    }},
    // The multi-line editor always starts a new line on Enter.
    TPropertySetter{"TMemo", "WantReturns", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      // Only True is accepted; False raises, as does any text ParseBool rejects.
                      if (!ParseBool(t, v)) {
                        InvalidValue(t, v);
                      }
                    }},
    TPropertySetter{"TMemo", "WantTabs", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      // WantTabs False means Tab moves the focus on instead of inserting a tab.
                      ComponentAs<TMemo>(t)->setTabChangesFocus(!ParseBool(t, v));
                    }},
    TPropertySetter{"TMemo", "ScrollBars", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      auto* memo = ComponentAs<TMemo>(t);
                      // The value is checked before any change, so a bad value leaves both
                      // policies as they were.
                      if (v != "ssNone" && v != "ssHorizontal" && v != "ssVertical" && v != "ssBoth") {
                        InvalidValue(t, v);
                      }
                      const bool horizontal = v == "ssHorizontal" || v == "ssBoth";
                      const bool vertical = v == "ssVertical" || v == "ssBoth";
                      // Always on or always off, never as needed: ssNone hides the bars even when
                      // the text overflows.
                      memo->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
                      memo->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
                    }},
    TPropertySetter{"TButton", "Caption", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<TButton>(t)->setText(DescriptionText(v));
                    }},
    TPropertySetter{"TButton", "OnClick", psLinks,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver& names) {
                      auto* button = ComponentAs<TButton>(t);
                      // The handler is looked up once, while links are resolved, so a missing one
                      // fails the reading rather than the click. The button is the connection's
                      // context, so the connection ends with the button, and the handler receives
                      // the button as its sender.
                      QObject::connect(
                          button, &QPushButton::clicked, button,
                          [button, handler = names.EventHandler(v)] { controls::Guarded([&] { handler(button); }); });
                    }},
    TPropertySetter{"TTable", "DatabaseName", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<core::TTable>(t)->SetDatabaseName(Text(v));
                    }},
    TPropertySetter{"TTable", "TableName", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<core::TTable>(t)->SetTableName(Text(v));
                    }},
    TPropertySetter{"TTable", "Active", psActive,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      // Applied in the last stage, after links and layout. Table1 comes before
                      // Query1 in the description, so it opens first.
                      ComponentAs<core::TTable>(t)->SetActive(ParseBool(t, v));
                    }},
    TPropertySetter{"TDataSource", "DataSet", psLinks,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver& names) {
                      // The dataset is taken as core::TDataSet, so a component of any class
                      // derived from it passes the class check.
                      ComponentAs<core::TDataSource>(t)->SetDataSet(ComponentAs<core::TDataSet>(names.Component(v)));
                    }},
    TPropertySetter{"TQuery", "DatabaseName", psCreate,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver&) {
                      ComponentAs<core::TQuery>(t)->SetDatabaseName(Text(v));
                    }},
    TPropertySetter{"TQuery", "DataSource", psLinks,
                    [](const TComponentRef& t, std::string_view v, const TNameResolver& names) {
                      ComponentAs<core::TQuery>(t)->SetDataSource(ComponentAs<core::TDataSource>(names.Component(v)));
                    }},
    TPropertySetter{"TQuery", "SQL", psCreate,
                    [](const TComponentRef& t, std::string_view v,
                       const TNameResolver&) { ComponentAs<core::TQuery>(t)->SetSQL(Text(v)); }},
    TPropertySetter{"TQuery", "Active", psActive,
                    [](const TComponentRef& t, std::string_view v,
                       const TNameResolver&) { ComponentAs<core::TQuery>(t)->SetActive(ParseBool(t, v)); }},
};

}  // namespace

// Linear search by exact, case-sensitive name.
const TComponentClass& FindComponentClass(std::string_view className) {
  for (const TComponentClass& c : kClasses) {
    if (c.name == className) {
      return c;
    }
  }
  throw EReadError("Class " + std::string(className) + " not found");
}

// Both the class and the property must match; a DataSource setter of TDBGrid does not serve
// TDBNavigator.
const TPropertySetter& FindPropertySetter(std::string_view className, std::string_view property) {
  for (const TPropertySetter& s : kSetters) {
    if (s.className == className && s.property == property) {
      return s;
    }
  }
  throw EReadError("Error reading " + std::string(className) + "." + std::string(property) +
                   ": Property does not exist");
}

}  // namespace app
