#pragma once
// One row a field kind: what the engine knows of it whatever shows it, its name, the declared
// SQL types that stand for it and the class of its values (which rules treat kinds alike: how a
// query compares its texts, how a server find writes its text). How a kind is shown, typed and
// read back is display policy, kept in data/core's table keyed by the same kind: the engine
// may not depend on data/, and no display choice belongs here.
#include <array>
#include <span>

#include "engine/field_def.h"

namespace engine {

inline constexpr int kFieldKindCount = static_cast<int>(FieldKind::VarBytes) + 1;

enum class ValueClass { WholeNumber, RealNumber, Text, Logical, Temporal, Binary };

// How a query compares two values of the kind: as stored, or as text whose numbers sort by
// their value (the query's NUMERIC_TEXT collation).
enum class Comparison { AsStored, NumbersInText };

// What the parentheses of a declared type give: nothing, the size, or precision and scale.
enum class Sizing { None, Size, PrecisionScale };

struct DeclaredType {
  const char* name = nullptr;  // upper case; nullptr ends the row's list
  Sizing sizing = Sizing::None;
  int defaultSize = 0;  // when the declaration gives no size
};

struct FieldKindInfo {
  FieldKind kind;
  const char* name;  // as written, e.g. "Memo" or "VarBytes"
  ValueClass valueClass;
  Comparison comparison;
  std::array<DeclaredType, 5> declaredTypes;  // the SQLite type names that stand for the kind
};

// The table, one row a kind in the enum's order.
std::span<const FieldKindInfo, kFieldKindCount> fieldKinds();
const FieldKindInfo& fieldKindInfo(FieldKind kind);

}  // namespace engine
