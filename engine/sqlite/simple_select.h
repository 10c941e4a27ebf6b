#pragma once
// Recognises the statements whose answer for one row can be told from that row alone:
// "SELECT * FROM table [[AS] alias] [WHERE condition]", the condition made of columns,
// literals, comparisons, AND, OR, NOT, IS [NOT] NULL, BETWEEN, LIKE, GLOB and calls of
// functions. No subquery, join, parameter, collation, ordering, grouping or limit: any
// other text is not recognised, and then nothing is told from a row alone.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct SimpleSelect {
  std::string table;      // the table's name, unquoted
  std::string alias;      // the name that qualifies its columns: the alias, else the table's name
  std::string condition;  // the text after WHERE, verbatim; empty when there is none
};

// The parts of `sql` when it has the shape above; a condition that names `reserved` (a
// column name the caller adds beside the table's) or a rowid is not recognised.
std::optional<SimpleSelect> simpleSelect(std::string_view sql, std::string_view reserved);

}  // namespace engine
