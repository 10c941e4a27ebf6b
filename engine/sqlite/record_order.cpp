/*
 * Builds the SQL pieces of a table's record order from one column list fixed by the constructor:
 * the key's quoted columns, then the rowid when the table is keyed by it or breaks ties with it.
 * orderBy, matchKey and seek all read that list. matchKey and seek leave one ? per anchor value
 * they need, and each Step's params name, in order, the anchor column to bind to each.
 */
#include "engine/sqlite/record_order.h"

#include <cassert>

#include "engine/text_util.h"

namespace engine {

RecordOrder::RecordOrder(const TableSchema& schema) {
  for (int i : schema.keyFields) {
    columns_.push_back(quoteIdentifier(schema.fields[i].name));
    columnNullable_.push_back(schema.rowidTiebreak);
  }
  if (schema.keyedByRowid() || schema.rowidTiebreak) {
    columns_.push_back(schema.rowidName);
    columnNullable_.push_back(false);
  }
  nullable_ = schema.rowidTiebreak;
}

std::string RecordOrder::orderBy(bool descending, size_t from) const {
  std::vector<std::string> terms(columns_.begin() + static_cast<std::ptrdiff_t>(from), columns_.end());
  for (std::string& t : terms) {
    t += descending ? " DESC" : " ASC";
  }
  return "ORDER BY " + joined(terms, ", ");
}

std::string RecordOrder::matchKey() const {
  if (!nullable_) {
    return "WHERE (" + joined(columns_, ", ") + ") = (" + joined(std::vector<std::string>(columns_.size(), "?"), ", ") +
           ")";
  }
  std::vector<std::string> terms;
  for (const std::string& c : columns_) {
    // IS, unlike =, holds for NULL against NULL, so a key holding NULL still matches its own
    // record.
    terms.push_back(c + " IS ?");
  }
  return "WHERE " + joined(terms, " AND ");
}

std::vector<RecordOrder::Step> RecordOrder::seek(const RecordKey& anchor, bool forward) const {
  assert(anchor.size() == columns_.size());
  const size_t n = columns_.size();
  std::vector<Step> steps;
  if (!nullable_) {
    Step all{"WHERE (" + joined(columns_, ", ") + ") " + (forward ? "> (" : "< (") +
                 joined(std::vector<std::string>(n, "?"), ", ") + ")",
             0,
             {}};
    for (size_t i = 0; i < n; ++i) {
      all.params.push_back(i);
    }
    steps.push_back(std::move(all));
    return steps;
  }
  // From the last column to the first: the records equal to the anchor on the columns before
  // `level` and after it (before it) on that column. NULL sorts before every value.
  for (size_t level = n; level-- > 0;) {
    Step prefix{"WHERE ", level, {}};
    for (size_t j = 0; j < level; ++j) {
      if (isNull(anchor[j])) {
        prefix.where += columns_[j] + " IS NULL AND ";
      } else {
        prefix.where += columns_[j] + " = ? AND ";
        prefix.params.push_back(j);
      }
    }
    // E.g. columns (a, rowid), anchor (1, 5), forward: level 1 gives "WHERE a = ? AND rowid > ?"
    // binding columns 0 and 1, then level 0 gives "WHERE a > ?"; nearer records come from deeper
    // levels, so the steps are in order.
    const std::string& column = columns_[level];
    if (forward) {
      Step step = prefix;
      if (isNull(anchor[level])) {
        step.where += column + " IS NOT NULL";
      } else {
        step.where += column + " > ?";
        step.params.push_back(level);
      }
      steps.push_back(std::move(step));
    } else if (!isNull(anchor[level])) {
      Step less = prefix;
      less.where += column + " < ?";
      less.params.push_back(level);
      steps.push_back(std::move(less));
      if (columnNullable_[level]) {
        Step nulls = prefix;
        nulls.where += column + " IS NULL";
        steps.push_back(std::move(nulls));
      }
    }
  }
  return steps;
}

}  // namespace engine
