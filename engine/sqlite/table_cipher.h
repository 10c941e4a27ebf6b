#pragma once
// Encrypted table files. A file SQLite cannot read that does not start with SQLite's header
// and looks random is taken as encrypted: it opens with one of the session's passwords in one
// of the formats below, and the password prompt asks for another while none fits. The key and
// format that opened a file are kept for the session, so that the query reads it the same way
// without asking. Passwords are held only in memory and wiped when the session ends.
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "engine/sqlite/sqlite_statement.h"

namespace engine {

// The formats tried, in this order: SQLCipher 4's, SQLCipher 3's and SQLite3 Multiple
// Ciphers' own default (ChaCha20-Poly1305).
enum class CipherFormat { SqlCipher4, SqlCipher3, LibraryDefault };

// Whether the main file of `db` is encrypted: its schema fails the first read as not a
// database, and it is whole pages of random-looking bytes without SQLite's header (so a
// damaged SQLite file is never taken as encrypted). Read through SQLite's own handle.
bool holdsEncryptedFile(sqlite3* db);
// The same for `file`, through a read-only connection of its own.
bool isEncryptedFile(const std::filesystem::path& file);

// Opens the encrypted `file` with the sqlite3_open_v2 `flags` and the session's key for it.
// Throws EngineError: kErrNoRights when the user cancels the prompt (or none is installed),
// SQLite's errors when the file cannot be read.
Connection openEncrypted(const std::filesystem::path& file, int flags, const std::string& context);

// Opens the encrypted `file` with the key that opened it before in this session, never asking
// (for a reader on a worker thread: the table itself is open already). Throws EngineError,
// kErrNoRights when no key of the session opens it.
Connection openEncryptedWithKnownKey(const std::filesystem::path& file, int flags, const std::string& context);

// Attaches the encrypted `file` to `db` as `schema`, with the session's key for it (asking as
// openEncrypted does). Throws EngineError.
void attachEncrypted(sqlite3* db, const std::string& schema, const std::filesystem::path& file,
                     const std::string& context);

// Makes `db`'s next key (sqlite3_key_v2 or ATTACH ... KEY) use `format`.
void useCipherFormat(sqlite3* db, CipherFormat format);

}  // namespace engine
