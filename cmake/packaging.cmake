# The Debian package, built from the same install rules: `cpack -G DEB` in the build folder.
# Its runtime dependencies come from the binary (dpkg-shlibdeps), not from a list kept here.
set(CPACK_PACKAGE_NAME almazi)
set(CPACK_PACKAGE_VENDOR "The almazi developers")
set(CPACK_PACKAGE_CONTACT "${ALMAZI_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keyboard-first desktop client for a catalogue table")
# The extended description's lines are kept under 80 characters, as Debian asks.
set(CPACK_PACKAGE_DESCRIPTION
    "almazi opens the table Almazi.db of the database STANDARD2 and shows it in a\ngrid with a record navigator beneath; browse, edit in place, insert and delete\nfrom the keyboard. The table is an SQLite file or one on a PostgreSQL server.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${ALMAZI_HOMEPAGE}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
