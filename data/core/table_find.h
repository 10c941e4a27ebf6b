#pragma once
// Find: the search for a text in a table's records, as the grid shows their fields.
//
// A TFindSearch is set up on the dataset's thread from the dataset as it is (the fields'
// formats, the current record's key) and then run on a worker thread against a table reader of
// its own (engine/table_reader.h): one statement in key order from the current record. Running
// touches nothing of the dataset.
#include <optional>
#include <string>
#include <vector>

#include "data/core/field_format.h"
#include "engine/table_reader.h"

namespace core {

class TDataSet;
class TField;

enum class TFindScope { fsCurrentColumn, fsAllColumns };
enum class TFindDirection { fdForward, fdBackward };

struct TFindOptions {
  std::string text;
  engine::MatchPart match = engine::MatchPart::AnyPart;
  bool matchCase = false;
  TFindScope scope = TFindScope::fsCurrentColumn;
};

// How a field's display text is compared with the text looked for.
class TFindMatcher {
 public:
  TFindMatcher(const TFindOptions& options, std::vector<FieldFormat> formats);
  // Whether the value, as a field of the column's format shows it, matches.
  bool Matches(int column, const engine::Value& value) const;
  bool MatchesText(const std::string& displayText) const;
  const std::string& Needle() const { return needle_; }

 private:
  bool MatchesView(std::string_view text) const;
  std::string needle_;  // folded unless matchCase
  engine::MatchPart match_;
  bool matchCase_;
  std::vector<FieldFormat> formats_;  // by column of the record
  mutable std::string folded_;        // reused buffer: one matcher per thread
};

struct TFindOutcome {
  enum Kind { Found, EndReached, NotFound };
  Kind kind = NotFound;
  engine::RecordKey key;
  int fieldIndex = -1;  // the matching field's position in the field list
};

class TFindSearch {
 public:
  // REQUIRES: the dataset is open, `field` one of its fields. From the current record on
  // (`fromStart`: from the first record, or the last one backwards).
  TFindSearch(const TDataSet& dataSet, const TField* field, const TFindOptions& options, TFindDirection direction,
              bool fromStart);
  // The request refers to the search's own matcher: the search stays where it was made.
  TFindSearch(const TFindSearch&) = delete;
  TFindSearch& operator=(const TFindSearch&) = delete;
  // Found, or, when nothing matches after the current record: EndReached when something
  // matches before it (or the current record itself), NotFound when nothing does. Throws
  // EngineError (kErrInterrupted when the reader is interrupted).
  TFindOutcome Run(engine::TableReader& reader) const;
  bool Forward() const { return request_.forward; }

 private:
  int MatchingField(const engine::Row& values) const;

  TFindMatcher matcher_;
  engine::FindRequest request_;
  std::vector<int> fieldIndexByColumn_;  // field-list position of each record column
  bool currentMatches_ = false;
};

}  // namespace core
