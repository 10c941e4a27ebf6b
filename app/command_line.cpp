/*
 * Parses argv against two tables: the program's own options, which set fields of CommandLine, and
 * Qt's options, which are recognized and skipped so that Qt can read them later. A Reader walks
 * the words from index 1, trying its own table before Qt's, and an option may consume the
 * following word as its value by advancing the shared index. The first error stops parsing and is
 * kept as one Refusal line, with the options as filled so far. UsageText renders help from the
 * same own-options table.
 */
#include "app/command_line.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <variant>

namespace app {

namespace {

// The program's own options, one entry each: its name, the name of its value (empty for a switch),
// its line in --help, and the field of CommandLine it sets. A value follows as the next word or
// after '=' (--name=VALUE).
struct Option {
  std::string_view name;
  std::string_view valueName;
  std::string_view help;
  std::variant<bool CommandLine::*, std::string CommandLine::*> field;
};
const Option kOptions[] = {
    {"--help", "", "show this help and exit", &CommandLine::help},
    {"--version", "", "show the version and exit", &CommandLine::version},
    {"--export-csv", "FILE", "write the table as CSV to FILE (- for standard output) and exit",
     &CommandLine::exportCsv},
};

// Qt's own options (QGuiApplication's and QApplication's), left in argv for the application
// object, in the forms Qt reads; the two that decide which display is opened set a field too.
enum class QtValue { kNone, kNextWord, kNextWordOrJoined };
struct QtOption {
  std::string_view name;
  QtValue value;
  std::string CommandLine::*field = nullptr;
};
const QtOption kQtOptions[] = {
    {"-platform", QtValue::kNextWord, &CommandLine::platform},
    {"-display", QtValue::kNextWord, &CommandLine::display},
    {"-platformpluginpath", QtValue::kNextWord},
    {"-platformtheme", QtValue::kNextWord},
    {"-plugin", QtValue::kNextWord},
    {"-qwindowgeometry", QtValue::kNextWord},
    {"-qwindowicon", QtValue::kNextWord},
    {"-qwindowtitle", QtValue::kNextWord},
    {"-geometry", QtValue::kNextWord},
    {"-session", QtValue::kNextWord},
    {"-style", QtValue::kNextWordOrJoined},
    {"-stylesheet", QtValue::kNextWordOrJoined},
    {"-reverse", QtValue::kNone},
    {"-widgetcount", QtValue::kNone},
    {"-nograb", QtValue::kNone},
    {"-dograb", QtValue::kNone},
    {"-sync", QtValue::kNone},
};

// A user's text as part of a one-line message: control characters shown as '?'.
std::string OneLine(std::string_view text) {
  // Bytes below 0x20 and DEL become '?', so a tab or newline in an argument cannot split the error
  // over lines.
  std::string line(text);
  std::replace_if(
      line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
  return line;
}

std::string Refusal(const std::string& what) { return "almazi: " + what + " (see 'almazi --help')"; }

// Reads argv from its second word on.
class Reader {
 public:
  Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  ParsedCommandLine Read() {
    // The loop stops at the first error; a value taken by NextWord has already advanced i_, so
    // ++i_ moves past it.
    for (i_ = 1; i_ < argc_ && parsed_.error.empty(); ++i_) {
      const std::string_view word = argv_[i_];
      // A lone '--' ends the options; as the program takes no arguments, a word after it is
      // refused, naming only the first.
      if (word == "--") {
        if (i_ + 1 < argc_) {
          parsed_.error = Refusal("unexpected argument '" + OneLine(argv_[i_ + 1]) + "'");
        }
        break;
      }
      // A lone '-' or a word such as 'data.db' counts as an argument and is refused.
      if (word.size() < 2 || word[0] != '-') {
        parsed_.error = Refusal("unexpected argument '" + OneLine(word) + "'");
      } else if (!ReadOwn(word) && !ReadQts(word)) {
        parsed_.error = Refusal("unknown option '" + OneLine(word) + "'");
      }
    }
    return parsed_;
  }

 private:
  bool ReadOwn(std::string_view word) {
    // For '--export-csv=out.csv' equals is 12, name '--export-csv' and the value 'out.csv';
    // without '=', npos makes name the whole word.
    const size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const auto option = std::find_if(std::begin(kOptions), std::end(kOptions),
                                     [&](const Option& o) { return o.name == name; });
    if (option == std::end(kOptions)) {
      return false;
    }
    if (auto* flag = std::get_if<bool CommandLine::*>(&option->field)) {
      // A switch given as '--help=x' is refused yet still set; the error ends the loop anyway.
      if (equals != std::string_view::npos) {
        parsed_.error = Refusal("option '" + OneLine(name) + "' takes no value");
      }
      parsed_.options.**flag = true;
    } else {
      std::string& value = parsed_.options.*std::get<std::string CommandLine::*>(option->field);
      if (equals != std::string_view::npos) {
        value = word.substr(equals + 1);
      } else {
        NextWord(name, option->valueName, value);
      }
      // An empty value, as in '--export-csv=', is refused; checking error first keeps NextWord's
      // own message.
      if (value.empty() && parsed_.error.empty()) {
        parsed_.error = Refusal("option '" + OneLine(name) + "' needs a value " + std::string(option->valueName));
      }
    }
    return true;
  }

  bool ReadQts(std::string_view word) {
    for (const QtOption& option : kQtOptions) {
      std::string value;
      if (word == option.name) {
        // An exact match takes the next word as its value; a missing one records an error but
        // still counts as recognized.
        if (option.value != QtValue::kNone) {
          NextWord(word, "NAME", value);
        }
      } else if (option.value == QtValue::kNextWordOrJoined && word.substr(0, option.name.size()) == option.name &&
                 word.size() > option.name.size() && word[option.name.size()] == '=') {
        value = word.substr(option.name.size() + 1);
      } else {
        continue;
      }
      // Only -platform and -display keep their value; the rest are just passed over.
      if (option.field != nullptr) {
        parsed_.options.*option.field = value;
      }
      return true;
    }
    return false;
  }

  // The value of the option `name` as the next word.
  void NextWord(std::string_view name, std::string_view valueName, std::string& value) {
    if (i_ + 1 < argc_) {
      value = argv_[++i_];
    } else {
      parsed_.error = Refusal("option '" + OneLine(name) + "' needs a value " + std::string(valueName));
    }
  }

  const int argc_;
  const char* const* argv_;
  int i_ = 1;
  ParsedCommandLine parsed_;
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) { return Reader(argc, argv).Read(); }

std::string UsageText() {
  std::string text =
      "Usage: almazi [OPTION]\n"
      "Opens the table Almazi.db of the database STANDARD2 in a window; see almazi(1).\n"
      "\n";
  for (const Option& option : kOptions) {
    std::string left = "  " + std::string(option.name);
    if (!option.valueName.empty()) {
      left += " " + std::string(option.valueName);
    }
    // Pads the left column to 24 characters, or two past a longer one: '  --export-csv FILE' has
    // 19 and gets 5 spaces.
    left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
    text += left + std::string(option.help) + "\n";
  }
  text += "\nQt's own options (-platform NAME, -style NAME, -display NAME, ...) are passed to Qt.\n";
  return text;
}

std::string VersionText() { return "almazi " ALMAZI_VERSION; }

}  // namespace app
