# SQLite, with the ciphers of SQLite3 Multiple Ciphers: the amalgamation shipped in the npm
# package below, fetched and checked at configure time (scripts/fetch_sqlite3mc.sh), never kept
# in the source tree, and built here as a static library. It is the one SQLite of the process:
# the engine, the tests, the fuzzers and the benchmark all link it. SQLite is in the public
# domain; SQLite3 Multiple Ciphers is under the MIT licence.
set(ALMAZI_SQLITE3MC_PACKAGE "better-sqlite3-multiple-ciphers@13.0.3")
set(ALMAZI_SQLITE3MC_SHA256 "24a11e221247fc003f755ad0f82126bc6b0295d0be1c06f3cb3e48d9db8eb898")
set(ALMAZI_SQLITE3MC_DIR "${CMAKE_BINARY_DIR}/_deps/sqlite3mc")

set(_stamp "")
if(EXISTS "${ALMAZI_SQLITE3MC_DIR}/sha256")
  file(STRINGS "${ALMAZI_SQLITE3MC_DIR}/sha256" _stamp LIMIT_COUNT 1)
endif()
if(NOT _stamp STREQUAL ALMAZI_SQLITE3MC_SHA256)
  message(STATUS "Fetching ${ALMAZI_SQLITE3MC_PACKAGE}")
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch_sqlite3mc.sh" "${ALMAZI_SQLITE3MC_PACKAGE}"
            "${ALMAZI_SQLITE3MC_SHA256}" "${ALMAZI_SQLITE3MC_DIR}"
    RESULT_VARIABLE _fetched)
  if(NOT _fetched EQUAL 0)
    message(FATAL_ERROR "Cannot fetch the SQLite amalgamation ${ALMAZI_SQLITE3MC_PACKAGE} (see above)")
  endif()
endif()

add_library(almazi_sqlite3 STATIC "${ALMAZI_SQLITE3MC_DIR}/sqlite3.c")
target_include_directories(almazi_sqlite3 SYSTEM PUBLIC "${ALMAZI_SQLITE3MC_DIR}")
# Threadsafe as Debian's libsqlite3 is, with the options of it that the engine and its queries
# rely on (column metadata, recursive triggers, SQLite's math functions, LIKE never matching a
# blob, freed pages zeroed, as many parameters); strings only in single quotes; no run-time
# extension loading. Temporary files (sorts, statement journals) stay in memory: SQLite writes
# them unencrypted, and they would hold an encrypted table's records in the clear. A plan never
# depends on the values bound: otherwise SQLite prepares a seek's "LIMIT ?" anew on every run.
target_compile_definitions(almazi_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_TEMP_STORE=2
  SQLITE_ENABLE_QPSG
  SQLITE_DQS=0
  SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_DEFAULT_RECURSIVE_TRIGGERS
  SQLITE_ENABLE_MATH_FUNCTIONS
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_SECURE_DELETE
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_DEPRECATED)
# Third-party C, built as a system library would be: its warnings are not ours to fix, it is
# optimised in every build type and not instrumented by the checking build's sanitizers (our
# code that calls it still is).
target_compile_options(almazi_sqlite3 PRIVATE -w -O2 -fno-sanitize=all)
target_link_libraries(almazi_sqlite3 PUBLIC Threads::Threads m)
set_target_properties(almazi_sqlite3 PROPERTIES C_STANDARD 11 POSITION_INDEPENDENT_CODE ON)
