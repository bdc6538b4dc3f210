# The hardening Debian builds its packages with (dpkg-buildflags' defaults): position-
# independent executables, stack protector, fortified library calls, format checks, and a
# read-only relocation table bound at start-up. None of it changes what the program computes.
option(GLIMT_HARDENING "Build with Debian's hardening flags" ON)
if(GLIMT_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortify needs the optimiser, and takes the place of any level set before.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
