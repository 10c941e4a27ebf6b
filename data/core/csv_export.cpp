/*
 * Writes a table as CSV text. WriteTableCsv builds the header and then each record into a string
 * buffer, writing the buffer out to the stream each time it reaches 256 KiB. ExportTableCsv wraps
 * that in a temporary file made by mkstemp beside the target, which is synced and renamed over the
 * target only after every write has succeeded. AppendValue chooses each value's written form from
 * its variant alternative and the field's kind, and AppendCsvField does the quoting. A failure of
 * the file throws core::Exception carrying the system's error text, after the temporary file has
 * been removed.
 */
#include "data/core/csv_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "data/core/exceptions.h"

namespace core {
namespace {

// The buffer is reserved 4 KiB beyond this threshold, so the record that crosses it usually fits
// without a reallocation.
constexpr size_t kFlushAt = 256 * 1024;

void AppendNumber(std::string& out, const engine::Value& v) {
  // 32 characters hold any int64_t (at most 20 with the sign) and the shortest round-trip form of
  // any double.
  char buf[32];
  std::to_chars_result r{};
  if (const auto* i = std::get_if<std::int64_t>(&v)) {
    r = std::to_chars(buf, buf + sizeof buf, *i);
  } else {
    // Here the value must hold a double; any other alternative makes std::get throw
    // std::bad_variant_access.
    r = std::to_chars(buf, buf + sizeof buf, std::get<double>(v));  // shortest exact form
  }
  out.append(buf, r.ptr);
}

// Writes two lowercase hex digits per byte, high nibble first: the byte 0x3A becomes "3a".
void AppendHex(std::string& out, const std::vector<unsigned char>& data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
}

void AppendValue(std::string& out, const engine::FieldDef& field, const engine::Value& v) {
  // A NULL writes nothing, leaving an empty field between its commas.
  if (engine::isNull(v)) {
    return;
  }
  if (const auto* bytes = std::get_if<engine::Bytes>(&v)) {
    AppendHex(out, bytes->data);
    return;
  }
  // A number in a Boolean field becomes True when it is non-zero; a string in a Boolean field
  // falls through and is written as text.
  if (field.kind == engine::FieldKind::Boolean && !std::holds_alternative<std::string>(v)) {
    const bool on = std::holds_alternative<std::int64_t>(v) ? std::get<std::int64_t>(v) != 0 : std::get<double>(v) != 0;
    out += on ? "True" : "False";
    return;
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    // A text whose character at index 10 is a space, right after a ten-character date, gets a 'T'
    // there instead. A date alone, at ten characters, is left as it is.
    if (field.kind == engine::FieldKind::DateTime && s->size() > 10 && (*s)[10] == ' ') {
      std::string iso = *s;
      iso[10] = 'T';
      AppendCsvField(out, iso);
      return;
    }
    AppendCsvField(out, *s);
    return;
  }
  // The numeric alternatives are all that remain at this point.
  AppendNumber(out, v);
}

// The process's umask, read without setting it (umask() would change it for every thread).
mode_t ProcessUmask() {
  // 022 is the fallback when /proc/self/status cannot be opened or has no Umask line.
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      unsigned value = 0;
      // The pattern only matches the line that begins "Umask:", and reads its value as octal.
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return mask;
}

[[noreturn]] void FileError(const std::string& what, const std::string& name, int error) {
  throw Exception(what + " " + name + ": " + std::strerror(error));
}

void Flush(std::string& buffer, std::FILE* out, const std::string& outName) {
  // Any short write counts as a failure and is reported with errno.
  if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
    FileError("Cannot write", outName, errno);
  }
  // The buffer is cleared only after a complete write; on a failure the throw skips this.
  buffer.clear();
}

}  // namespace

void AppendCsvField(std::string& out, std::string_view text) {
  // Only a comma, a quote, CR or LF forces quoting, so surrounding spaces are kept unquoted; the
  // text a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(text);
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') {
      out += '"';
    }
    out += c;
  }
  out += '"';
}

void AppendCsvRecord(std::string& out, const std::vector<engine::FieldDef>& fields, const engine::Row& values) {
  // Walks the row's values. fields.at(i) throws std::out_of_range if the row holds more values
  // than there are fields.
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    AppendValue(out, fields.at(i), values[i]);
  }
  out += "\r\n";
}

void WriteTableCsv(engine::TableReader& reader, std::FILE* out, const std::string& outName) {
  std::string buffer;
  buffer.reserve(kFlushAt + 4096);
  const std::vector<engine::FieldDef>& fields = reader.fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      buffer += ',';
    }
    AppendCsvField(buffer, fields[i].name);
  }
  buffer += "\r\n";
  // Each row is appended, and the buffer is written out once it passes kFlushAt, so memory stays
  // near that size whatever the row count.
  reader.forEachRow([&](const engine::Row& row) {
    AppendCsvRecord(buffer, fields, row);
    if (buffer.size() >= kFlushAt) {
      Flush(buffer, out, outName);
    }
    return true;
  });
  // The last flush writes the tail. fflush then empties stdio's own buffer, so its write errors
  // surface here with errno.
  Flush(buffer, out, outName);
  if (std::fflush(out) != 0) {
    FileError("Cannot write", outName, errno);
  }
}

void ExportTableCsv(engine::TableReader& reader, const std::filesystem::path& target) {
  const std::string name = target.string();
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  // The temporary name starts with a dot and sits in the target's folder, so the final rename
  // stays on one filesystem. mkstemp rewrites the XXXXXX in place, hence the writable temp.data().
  std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    FileError("Cannot write", name, errno);
  }
  // mkstemp makes the file the user's alone; the export gets what a new file would get.
  fchmod(fd, 0666 & ~ProcessUmask());
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    const int error = errno;
    close(fd);
    unlink(temp.c_str());
    FileError("Cannot write", name, error);
  }
  // If writing or syncing fails, the temporary file is closed and removed and the error rethrown,
  // leaving the target as it was.
  try {
    WriteTableCsv(reader, out, name);
    // The data reaches the disk before the rename, so the name never points at a file whose
    // contents are unwritten.
    if (fsync(fileno(out)) != 0) {
      FileError("Cannot write", name, errno);
    }
  } catch (...) {
    std::fclose(out);
    unlink(temp.c_str());
    throw;
  }
  // fclose can report a write error it deferred. errno is saved before unlink, which may change
  // it.
  if (std::fclose(out) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    FileError("Cannot write", name, error);
  }
  // rename replaces an existing target in one step, since both files are on the same filesystem.
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    FileError("Cannot write", name, error);
  }
}

}  // namespace core
