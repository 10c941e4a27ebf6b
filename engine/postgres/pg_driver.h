#pragma once
// The PostgreSQL driver: a database is a server connection, shared by every database of the
// alias in the process while any of them is open (see pg_session.h).
#include <memory>
#include <string_view>

#include "engine/alias_config.h"
#include "engine/driver.h"

namespace engine {

inline constexpr std::string_view kPgDriverKey = "postgres";

// Connects, asking for the password through the login prompt when the alias names a user;
// throws EngineError.
std::shared_ptr<const Driver> openPgDriver(const AliasDefinition& alias);

}  // namespace engine
