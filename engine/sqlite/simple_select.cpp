/*
 * Recognizes statements of the form SELECT [ALL] * FROM name [[AS] alias] [WHERE condition] [;].
 * tokens() splits the SQL into words, quoted names, strings, numbers and operators, skipping
 * comments. simpleSelect walks those tokens and hands the WHERE part to conditionOfOneRow, which
 * admits only names, literals, calls, operators and a few keywords. A parameter, any other
 * keyword, or an unclosed quote or comment makes the result nothing.
 */
#include "engine/sqlite/simple_select.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "engine/text_util.h"

namespace engine {
namespace {

enum class Kind { Word, Quoted, String, Number, Op };

struct Token {
  Kind kind;
  std::string_view text;  // as written, quotes included
  size_t begin;
  std::string name;  // a word or a quoted identifier, unquoted
};

bool wordChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes of 0x80 and up count as word characters, so UTF-8 names stay one word.
  return std::isalnum(u) != 0 || c == '_' || c == '$' || u >= 0x80;
}

// The text after an opening quote up to its closing one, a doubled closing quote standing for
// itself; nothing when it is not closed.
std::optional<size_t> quotedEnd(std::string_view s, size_t at, char close, std::string* unquoted) {
  for (size_t i = at + 1; i < s.size(); ++i) {
    // Doubled quotes, as in 'it''s', stand for one; a ']' closes at once, brackets having no
    // doubling.
    if (s[i] != close) {
      *unquoted += s[i];
    } else if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
      *unquoted += close;
      ++i;
    } else {
      return i + 1;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<Token>> tokens(std::string_view s) {
  static constexpr std::array<std::string_view, 24> kOps = {"==", "<>", "!=", "<=", ">=", "||", "<<", ">>",
                                                            "=",  "<",  ">",  "(",  ")",  ",",  ".",  "+",
                                                            "-",  "*",  "/",  "%",  "&",  "|",  "~",  ";"};
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c)) != 0) {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      const size_t end = s.find('\n', i);
      // The newline is left for the whitespace branch.
      i = end == std::string_view::npos ? s.size() : end;
    } else if (s.substr(i, 2) == "/*") {
      const size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) {
        return std::nullopt;
      }
      i = end + 2;
    } else if (c == '"' || c == '[' || c == '`' || c == '\'') {
      std::string unquoted;
      const std::optional<size_t> end = quotedEnd(s, i, c == '[' ? ']' : c, &unquoted);
      if (!end) {
        return std::nullopt;
      }
      out.push_back({c == '\'' ? Kind::String : Kind::Quoted, s.substr(i, *end - i), i, unquoted});
      i = *end;
    } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
               (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) != 0)) {
      size_t j = i + 1;
      // Word characters, dots and a sign after e or E stay in one number, so 1.5e-3 and 0x1F are
      // single tokens.
      while (j < s.size() && (wordChar(s[j]) || s[j] == '.' ||
                              ((s[j] == '+' || s[j] == '-') && (s[j - 1] == 'e' || s[j - 1] == 'E')))) {
        ++j;
      }
      out.push_back({Kind::Number, s.substr(i, j - i), i, {}});
      i = j;
    } else if (wordChar(c)) {
      size_t j = i;
      while (j < s.size() && wordChar(s[j])) {
        ++j;
      }
      out.push_back({Kind::Word, s.substr(i, j - i), i, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      // Two-character operators are listed first, so "<=" is taken whole rather than as "<" then
      // "=".
      const auto op = std::find_if(kOps.begin(), kOps.end(), [&](std::string_view o) { return s.substr(i, o.size()) == o; });
      if (op == kOps.end()) {
        return std::nullopt;  // a parameter, or text SQLite would not take
      }
      out.push_back({Kind::Op, s.substr(i, op->size()), i, {}});
      i += op->size();
    }
  }
  return out;
}

bool isKeyword(const Token& t) {
  return t.kind == Kind::Word && sqlite3_keyword_check(t.text.data(), static_cast<int>(t.text.size())) != 0;
}

bool isWord(const Token& t, std::string_view word) { return t.kind == Kind::Word && equalsIgnoringCase(t.text, word); }

bool isName(const Token& t) { return t.kind == Kind::Quoted || (t.kind == Kind::Word && !isKeyword(t)); }

// Every token of the condition reads the row it is asked about and nothing else.
bool conditionOfOneRow(const std::vector<Token>& t, size_t from, size_t to, std::string_view reserved) {
  static constexpr std::array<std::string_view, 11> kKeywords = {
      "AND", "OR", "NOT", "IS", "NULL", "BETWEEN", "LIKE", "GLOB", "ESCAPE", "ISNULL", "NOTNULL"};
  static constexpr std::array<std::string_view, 3> kRowids = {"rowid", "oid", "_rowid_"};
  int depth = 0;
  for (size_t i = from; i < to; ++i) {
    const Token& k = t[i];
    const bool call = i + 1 < to && t[i + 1].text == "(";
    // REPLACE is a keyword but, before "(", the replace() function; any keyword outside the list,
    // such as SELECT, IN, EXISTS or CASE, rejects the condition.
    if (isKeyword(k) && !(call && isWord(k, "REPLACE"))) {
      if (std::none_of(kKeywords.begin(), kKeywords.end(), [&](std::string_view w) { return isWord(k, w); })) {
        return false;
      }
    } else if (k.kind == Kind::Word || k.kind == Kind::Quoted) {
      // A name equal to `reserved` or a rowid alias rejects it, so a caller may add a column under
      // `reserved` without the condition reading it.
      if (equalsIgnoringCase(k.name, reserved) ||
          std::any_of(kRowids.begin(), kRowids.end(), [&](std::string_view r) { return equalsIgnoringCase(k.name, r); })) {
        return false;
      }
    } else if (k.kind == Kind::Op) {
      depth += k.text == "(" ? 1 : (k.text == ")" ? -1 : 0);
      // A ")" with no open "(" or a ";" (a second statement) rejects it.
      if (depth < 0 || k.text == ";") {
        return false;
      }
    }
  }
  // An empty condition, as after a bare WHERE, fails here, so simpleSelect may read the token
  // after WHERE.
  return depth == 0 && to > from;
}

}  // namespace

std::optional<SimpleSelect> simpleSelect(std::string_view sql, std::string_view reserved) {
  const std::optional<std::vector<Token>> found = tokens(sql);
  if (!found) {
    return std::nullopt;
  }
  std::vector<Token> t = *found;
  // Only one trailing ";" is dropped; any other is refused below.
  if (!t.empty() && t.back().kind == Kind::Op && t.back().text == ";") {
    t.pop_back();
  }
  size_t i = 0;
  const auto at = [&](size_t n) -> const Token* { return n < t.size() ? &t[n] : nullptr; };
  if (at(i) == nullptr || !isWord(*at(i), "SELECT")) {
    return std::nullopt;
  }
  ++i;
  if (at(i) != nullptr && isWord(*at(i), "ALL")) {
    ++i;
  }
  // DISTINCT or a column list fails here, as only "*" may follow SELECT or SELECT ALL.
  if (at(i) == nullptr || at(i)->text != "*" || at(i + 1) == nullptr || !isWord(*at(i + 1), "FROM") ||
      at(i + 2) == nullptr || !isName(*at(i + 2))) {
    return std::nullopt;
  }
  SimpleSelect shape;
  shape.table = at(i + 2)->name;
  shape.alias = shape.table;
  i += 3;
  if (at(i) != nullptr && isWord(*at(i), "AS")) {
    ++i;
    if (at(i) == nullptr || !isName(*at(i))) {
      return std::nullopt;
    }
  }
  // Without AS, a name after the table is its alias; a keyword such as ORDER or JOIN is no name
  // and reaches the WHERE test below, which refuses it.
  if (at(i) != nullptr && isName(*at(i))) {
    shape.alias = at(i)->name;
    ++i;
  }
  if (at(i) == nullptr) {
    return shape;
  }
  if (!isWord(*at(i), "WHERE") || !conditionOfOneRow(t, i + 1, t.size(), reserved)) {
    return std::nullopt;
  }
  const size_t begin = t[i + 1].begin;
  const Token& last = t.back();
  // The condition is cut from the SQL as written, from the first token after WHERE to the end of
  // the last; e.g. "SELECT * FROM t x WHERE a > 1;" gives table t, alias x, condition "a > 1".
  shape.condition = std::string(sql.substr(begin, last.begin + last.text.size() - begin));
  return shape;
}

}  // namespace engine
