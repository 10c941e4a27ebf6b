#pragma once
// Export of a whole table to CSV (RFC 4180): a header row of the field names, then every record
// in key order; fields separated by commas, records ended by CRLF, a field quoted (its quotes
// doubled) when it holds a comma, a quote or a line break; UTF-8 without a byte-order mark.
// NULL is an empty field, numbers are written in full (round-trip) precision with a dot,
// dates and times in ISO 8601, logicals as True/False, binary data in hexadecimal.
//
// The export streams: one record in memory at a time, whatever the table's size. A file is
// written under a temporary name in the target's folder and renamed over the target only once
// complete, so a failed or stopped export leaves no partial file under the chosen name.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/field_def.h"
#include "engine/table_reader.h"
#include "engine/value.h"

namespace core {

// Appends one CSV field holding `text`, quoted when it needs to be.
void AppendCsvField(std::string& out, std::string_view text);
// Appends a record's line (CRLF included) for fields of those kinds.
void AppendCsvRecord(std::string& out, const std::vector<engine::FieldDef>& fields, const engine::Row& values);

// Writes the reader's table to the stream; throws EngineError, or core::Exception when the
// stream fails.
void WriteTableCsv(engine::TableReader& reader, std::FILE* out, const std::string& outName);

// Writes the reader's table to `target` through a temporary file beside it. The new file gets
// the permissions of a file created now (the process's umask applies). Throws EngineError
// (kErrInterrupted after the reader's interrupt()) or core::Exception naming the file; in
// either case the target is as it was.
void ExportTableCsv(engine::TableReader& reader, const std::filesystem::path& target);

}  // namespace core
