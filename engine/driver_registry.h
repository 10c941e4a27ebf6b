#pragma once
// The one place that chooses a driver: from an alias's `driver` key, or from a reader source's.
#include <filesystem>
#include <memory>

#include "engine/alias_config.h"
#include "engine/driver.h"

namespace engine {

// The driver the alias names, opened on the alias's place (for a server, connected); throws EngineError.
std::shared_ptr<const Driver> openDriver(const AliasDefinition& alias);

// Opens a reader with the driver that made the source; throws EngineError.
std::unique_ptr<TableReader> openDriverReader(const ReaderSource& source);

// Writes the sample table of the default database (whose driver is the table files') to `file`;
// throws EngineError.
void seedSampleTable(const std::filesystem::path& file);

}  // namespace engine
