/*
 * Builds and runs a find over a table's records. On the dataset's thread, TFindSearch records
 * which columns to search and in what order, the current record's key, and whether that record
 * already matches. Its request carries a callback into its own TFindMatcher, which compares each
 * value's display text with the needle. Run asks the reader for the next match and, when there is
 * none, checks whether wrapping around could find one.
 */
#include "data/core/table_find.h"

#include "data/core/dataset.h"
#include "data/core/require.h"
#include "engine/unicode_fold.h"

namespace core {
namespace {

// Indexes formats by FieldNo, so FieldNo must lie in 0..FieldCount-1; at() throws out_of_range
// otherwise.
std::vector<FieldFormat> FormatsByColumn(const TDataSet& dataSet) {
  std::vector<FieldFormat> formats(static_cast<size_t>(dataSet.FieldCount()));
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    const TField* f = dataSet.Fields(i);
    formats.at(static_cast<size_t>(f->FieldNo())) = f->Format();
  }
  return formats;
}

}  // namespace

// The needle is folded once here, so each comparison only has to fold the candidate text.
TFindMatcher::TFindMatcher(const TFindOptions& options, std::vector<FieldFormat> formats)
    : needle_(options.matchCase ? options.text : engine::foldCase(options.text)),
      match_(options.match),
      matchCase_(options.matchCase),
      formats_(std::move(formats)) {}

bool TFindMatcher::MatchesView(std::string_view text) const {
  if (!matchCase_) {
    engine::foldCaseInto(text, folded_);
    text = folded_;
  }
  switch (match_) {
    case engine::MatchPart::WholeField:
      return text == needle_;
    case engine::MatchPart::StartOfField:
      // substr clamps to the text's length, so text shorter than the needle compares unequal
      // instead of throwing.
      return text.substr(0, needle_.size()) == needle_;
    case engine::MatchPart::AnyPart:
    default:
      // An empty needle matches every text, because find("") returns 0.
      return text.find(needle_) != std::string_view::npos;
  }
}

bool TFindMatcher::MatchesText(const std::string& displayText) const { return MatchesView(displayText); }

bool TFindMatcher::Matches(int column, const engine::Value& value) const {
  const FieldFormat& format = formats_.at(static_cast<size_t>(column));
  // A short one-line string shows as it is: matched without a copy.
  if (format.kind == engine::FieldKind::String) {
    if (const auto* s = std::get_if<std::string>(&value);
        s != nullptr && s->size() <= static_cast<size_t>(kMaxDisplayLength) && s->find_first_of("\r\n") == std::string::npos) {
      return MatchesView(*s);
    }
  }
  // Other kinds, and long or multi-line strings, are compared as DisplayTextOf formats them.
  return MatchesView(DisplayTextOf(format, value));
}

TFindSearch::TFindSearch(const TDataSet& dataSet, const TField* field, const TFindOptions& options,
                         TFindDirection direction, bool fromStart)
    : matcher_(options, FormatsByColumn(dataSet)) {
  ALMAZI_REQUIRE(dataSet.Active() && field != nullptr && field->DataSet() == &dataSet);
  // A column that has no field keeps -1.
  fieldIndexByColumn_.assign(static_cast<size_t>(dataSet.FieldCount()), -1);
  for (int i = 0; i < dataSet.FieldCount(); ++i) {
    fieldIndexByColumn_.at(static_cast<size_t>(dataSet.Fields(i)->FieldNo())) = i;
  }
  // The current column first, then the others in the order the grid shows them.
  request_.columns.push_back(field->FieldNo());
  if (options.scope == TFindScope::fsAllColumns) {
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
      if (dataSet.Fields(i) != field) {
        request_.columns.push_back(dataSet.Fields(i)->FieldNo());
      }
    }
  }
  request_.forward = direction == TFindDirection::fdForward;
  // With fromStart, from stays empty, so the reader starts at the first record, or at the last
  // when searching backward.
  if (!fromStart) {
    request_.from = dataSet.CurrentKey();
  }
  // If the current record matches in any searched column, Run can report EndReached without a
  // second query.
  if (request_.from && dataSet.RecordsHeld() > 0) {
    for (int column : request_.columns) {
      const int index = fieldIndexByColumn_.at(static_cast<size_t>(column));
      if (matcher_.Matches(column, dataSet.BufferValue(dataSet.ActiveRecord(), dataSet.Fields(index)))) {
        currentMatches_ = true;
      }
    }
  }
  request_.text = matcher_.Needle();
  request_.part = options.match;
  request_.matchCase = options.matchCase;
  request_.decimalSeparator = field->DecimalSeparator();
  const TFindMatcher* matcher = &matcher_;
  // The lambda captures a pointer to this object's matcher, which is why copying is deleted.
  request_.matches = [matcher](int column, const engine::Value& value) { return matcher->Matches(column, value); };
}

int TFindSearch::MatchingField(const engine::Row& values) const {
  for (int column : request_.columns) {
    if (matcher_.Matches(column, values.at(static_cast<size_t>(column)))) {
      return fieldIndexByColumn_.at(static_cast<size_t>(column));
    }
  }
  // When the matcher accepts none of the row's columns, the current field is reported.
  return fieldIndexByColumn_.at(static_cast<size_t>(request_.columns.front()));
}

TFindOutcome TFindSearch::Run(engine::TableReader& reader) const {
  TFindOutcome outcome;
  if (auto hit = reader.find(request_)) {
    outcome.kind = TFindOutcome::Found;
    outcome.key = std::move(hit->key);
    outcome.fieldIndex = MatchingField(hit->values);
    return outcome;
  }
  // A search from the start that finds nothing has searched everything, so the result is NotFound.
  if (!request_.from) {
    return outcome;
  }
  // Nothing further on: is there anything to wrap to?
  if (currentMatches_) {
    outcome.kind = TFindOutcome::EndReached;
    return outcome;
  }
  // Searching from the same key in the other direction shows whether there is anything to wrap to.
  engine::FindRequest back = request_;
  back.forward = !request_.forward;
  outcome.kind = reader.find(back) ? TFindOutcome::EndReached : TFindOutcome::NotFound;
  return outcome;
}

}  // namespace core
