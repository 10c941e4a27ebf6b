#pragma once
// How the driver finds the table a name stands for on the server, for the table's cursor and
// its reader alike: the table `$1` (folded to lower case; or one whose name differs only in
// case) among the schemas on the search path, the first schema first and the exact name before
// others. Columns: oid, schema, name, kind, whether the user may insert, update and delete.
namespace engine {

inline constexpr const char* kFindTableSql = R"(
SELECT c.oid, n.nspname, c.relname, c.relkind,
       has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE')
         AND has_table_privilege(c.oid, 'DELETE')
FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND lower(c.relname) = $1
  AND n.nspname = ANY (current_schemas(false))
ORDER BY array_position(current_schemas(false), n.nspname), c.relname = $1 DESC
LIMIT 1)";

}  // namespace engine
