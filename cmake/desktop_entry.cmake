# Run by the install: writes the desktop entry ALMAZI_ENTRY from ALMAZI_ENTRY_IN with its Exec the
# full path of the program installed under CMAKE_INSTALL_PREFIX (the prefix of this install).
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
file(WRITE "${ALMAZI_ENTRY}" "${entry}")
