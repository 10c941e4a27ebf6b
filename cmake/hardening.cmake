# The hardening Debian's own packages get, on every build and every target: position-independent
# executables, a stack protector, a read-only relocation table bound at start, and checked string
# and memory calls wherever the compiler optimises (_FORTIFY_SOURCE does nothing at -O0 and warns).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong)
add_link_options(LINKER:-z,relro LINKER:-z,now)
# The sanitizers intercept the plain calls, which the checked ones would go around.
if(NOT ALMAZI_SANITIZE AND NOT ALMAZI_FUZZ)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
