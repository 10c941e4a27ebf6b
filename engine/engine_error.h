#pragma once
// Errors reported by the engine: a stack of entries, each a message and its context.
#include <exception>
#include <string>
#include <vector>

namespace engine {

// Engine error codes (the engine's own numbering).
enum ErrorCode : int {
  kErrNone = 0,
  kErrInitFailed = 0x2101,
  kErrConfig = 0x2102,
  kErrUnknownAlias = 0x2103,
  kErrNoSuchTable = 0x2104,
  kErrNotADatabase = 0x2105,
  kErrTableMissing = 0x2106,
  kErrRecordLocked = 0x2107,
  kErrRecordDeleted = 0x2108,
  kErrKeyViolation = 0x2109,
  kErrRequired = 0x210A,
  kErrReadOnly = 0x210B,
  kErrSql = 0x210C,
  kErrIo = 0x210D,
  kErrConstraint = 0x210E,
  kErrRecordChanged = 0x210F,
  kErrTableBusy = 0x2110,
  kErrConnect = 0x2120,         // the server cannot be reached or refused the login
  kErrLoginCancelled = 0x2121,  // the user cancelled the login dialog
  kErrConnectionLost = 0x2122,  // the connection broke during an operation
  kErrTimeout = 0x2123,         // the server did not answer in time
  kErrCommitUnknown = 0x2124,   // the connection broke during a commit whose outcome could not be checked
  kErrNoRights = 0x2125,        // the server refuses this user the table or the change
  kErrInterrupted = 0x2126,     // a reader's find or pass was stopped by its interrupt()
};

// The texts of the record-level errors, shared by every driver so that the user reads the same
// sentence whichever engine holds the table.
inline constexpr const char* kTextRecordLocked = "Record locked by another user.";
inline constexpr const char* kTextRecordChanged = "Record changed by another user.";
inline constexpr const char* kTextRecordDeleted = "Record/key deleted.";
inline constexpr const char* kTextUnsettled =
    "Whether the change was saved cannot be told until the file can be read again. Post again then: a change "
    "saved already is not made twice.";
inline constexpr const char* kTextSavedEarlier =
    "The earlier post of this change was saved after all, with the values it had then; this one was not made. "
    "Cancel, then Refresh to see the saved record and change it there.";
inline constexpr const char* kTextTableBusy = "Table busy: another program is writing to it. Try again in a moment.";

struct ErrorEntry {
  std::string message;
  std::string context;  // the table, file or alias concerned; may be empty
};

class EngineError : public std::exception {
 public:
  EngineError(ErrorCode code, std::vector<ErrorEntry> entries);
  EngineError(ErrorCode code, std::string message, std::string context = {});

  ErrorCode code() const { return code_; }
  const std::vector<ErrorEntry>& entries() const { return entries_; }
  // Each entry's message and context, one per line, each distinct text once;
  // "Database engine error $%.4x" when there is no text.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  ErrorCode code_;
  std::vector<ErrorEntry> entries_;
  std::string text_;
};

// The error raised when the engine itself cannot start (kErrInitFailed); `detail`, when given,
// is the underlying library's own reason, a second line of the text.
EngineError initializationError(std::string detail = {});

}  // namespace engine
