#pragma once
// The sample table that seeds the default STANDARD2 folder.
#include <filesystem>

namespace engine {

// The SQL script of the sample table (compiled in from resources/almazi.sql).
const char* sampleTableScript();

// Creates the file (e.g. Almazi.db) from the sample script; throws EngineError on failure.
void writeSampleTable(const std::filesystem::path& file);

}  // namespace engine
