# Run by the install: writes the desktop entry from ALMAZI_ENTRY_IN into the applications folder
# under CMAKE_INSTALL_PREFIX (the prefix of this install, below DESTDIR when set), with its Exec
# the full path of the program installed there.
set(program "${ALMAZI_BINDIR}/almazi")
if(NOT IS_ABSOLUTE "${program}")
  set(program "${CMAKE_INSTALL_PREFIX}/${program}")
endif()
# The desktop entry's quoting: a path with a reserved character is quoted, with the four characters
# that stay special inside quotes escaped; a percent sign is doubled as the field codes ask.
set(ALMAZI_EXEC "${program}")
if(program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" ALMAZI_EXEC "${program}")
  set(ALMAZI_EXEC "\"${ALMAZI_EXEC}\"")
  # The entry's own string escapes apply to the whole value: a backslash is written twice again.
  string(REPLACE "\\" "\\\\" ALMAZI_EXEC "${ALMAZI_EXEC}")
endif()
string(REPLACE "%" "%%" ALMAZI_EXEC "${ALMAZI_EXEC}")
file(READ "${ALMAZI_ENTRY_IN}" entry)
string(CONFIGURE "${entry}" entry @ONLY)
set(datadir "${ALMAZI_DATADIR}")
if(NOT IS_ABSOLUTE "${datadir}")
  set(datadir "${CMAKE_INSTALL_PREFIX}/${datadir}")
endif()
set(installed "$ENV{DESTDIR}${datadir}/applications/${ALMAZI_APP_ID}.desktop")
message(STATUS "Installing: ${installed}")
file(WRITE "${installed}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
