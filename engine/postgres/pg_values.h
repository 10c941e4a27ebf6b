#pragma once
// PostgreSQL's types as the engine's field kinds, and values between the engine and the
// server: every result column is read as text (the session fixes the formats), every parameter
// is sent as text for the server to convert to the column's type, binary data as bytes.
#include <libpq-fe.h>

#include <string>
#include <vector>

#include "engine/field_def.h"
#include "engine/value.h"

namespace engine {

// The field a column of type `type` (an OID) with modifier `typmod` stands for.
FieldDef pgFieldDef(const std::string& name, Oid type, int typmod);

// A column's text as the engine's value of that type.
Value pgValue(Oid type, const char* text, int length);

// Parameters in libpq's arrays; pointers into the values given, which must outlive the call.
class PgParams {
 public:
  explicit PgParams(const std::vector<Value>& values);
  int count() const { return static_cast<int>(values_.size()); }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<Oid> types_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
};

}  // namespace engine
