#pragma once
// What the engine knows of a table's column: its kind, size and constraints.
#include <string>

namespace engine {

enum class FieldKind {
  Integer,
  SmallInt,
  AutoInc,
  Float,
  Currency,
  BCD,
  String,
  Boolean,
  Date,
  Time,
  DateTime,
  Memo,
  Blob,
  Graphic,
  Bytes,
  VarBytes,
};

struct FieldDef {
  std::string name;
  FieldKind kind = FieldKind::String;
  int size = 0;           // characters of a string field, 0 for any length; 0 elsewhere
  int precision = 0;      // BCD digits; 0 when undeclared, and values are shown as stored
  int scale = 0;          // BCD digits after the separator
  bool required = false;  // NOT NULL without a default value
  bool primaryKey = false;
  bool readOnly = false;  // the engine cannot set it (a generated column)
  std::string declaredType;
};

// The kind a declared SQLite column type stands for, with its size, precision and scale.
FieldDef fieldDefFromDeclaration(const std::string& name, const std::string& declaredType);

// The kind's name as written, e.g. "Memo" or "VarBytes".
const char* fieldKindName(FieldKind kind);

}  // namespace engine
