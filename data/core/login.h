#pragma once
// The data-access layer's login: when a database's alias names a user, opening the database asks
// the handler installed here for the password, with the database's name and the user's, again
// after each refusal (up to three tries). The application installs its login dialog; without a
// handler the login counts as cancelled: "Cannot connect to database '%s'".
#include <functional>
#include <string>

namespace core {

struct TLoginParams {
  std::string DatabaseName;
  std::string UserName;  // filled in; the handler may change it
  std::string Password;  // the handler's answer
  std::string Refusal;   // the server's reason for refusing the previous try; empty at the first
  int Attempt = 1;
};

// Returns true for OK, with UserName and Password filled in; false for Cancel.
using TLoginEvent = std::function<bool(TLoginParams& params)>;

// Installs the handler (an empty one removes it).
void SetLoginHandler(TLoginEvent handler);

}  // namespace core
