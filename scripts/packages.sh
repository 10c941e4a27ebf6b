# The Debian 12 packages the scripts install, sourced by scripts/setup.sh. A change that needs a
# package adds it to one list here.
#   RUN_PACKAGES   building and running the program (scripts/run.sh)
#   TEST_PACKAGES  added for the tests, the checking and fuzz builds and the package's checks
#                  (scripts/test.sh)

# shellcheck disable=SC2034
RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libpq-dev qt6-base-dev
  fonts-dejavu-core
  npm
)

# shellcheck disable=SC2034
TEST_PACKAGES=(
  libgtest-dev libbenchmark-dev qt6-base-private-dev ccache
  clang libclang-rt-14-dev
  postgresql-15 sqlcipher sqlite3
  xvfb xdotool xclip x11-utils imagemagick libgtk-3-bin
  dbus-daemon at-spi2-core python3-pyatspi orca speech-dispatcher openbox
  desktop-file-utils appstream dpkg-dev file lintian
)
