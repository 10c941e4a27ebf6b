#pragma once
// A field value as the engine stores and returns it.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace engine {

// Binary data, kept apart from text so that the two never mix.
struct Bytes {
  std::vector<unsigned char> data;
  bool operator==(const Bytes&) const = default;
};

// Empty (SQL NULL), integer, real, text or binary.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, Bytes>;

inline bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The values of one record, in the table's column order.
using Row = std::vector<Value>;

// The key of a record in the table's default index: its primary-key columns, or its rowid.
using RecordKey = std::vector<Value>;

}  // namespace engine
