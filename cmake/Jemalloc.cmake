# jemalloc, built from Debian's source package (scripts/build_jemalloc.sh) into
# a cache folder of the build tree, with a je_ prefix and without initial-exec
# TLS so that it can live inside a dlopen()ed Python extension module.
#
# The build is a step of the project's own build, so that its configure script
# (mostly serial) runs beside the compilation instead of before it. Targets
# that link jemalloc_pic call lumra_use_jemalloc(), which also orders their
# compilation after the step (allocator.cpp includes jemalloc's header). The
# script does nothing when the cache already holds the library, and waits
# for a build of the same folder already under way: scripts/test.sh starts
# one early on the default folder below, so the two must name the same path.

set(LUMRA_JEMALLOC_DIR "${PROJECT_SOURCE_DIR}/build/cache/jemalloc" CACHE PATH
    "Install prefix of the project's jemalloc build")
set(LUMRA_JEMALLOC_LIBRARY "${LUMRA_JEMALLOC_DIR}/lib/libjemalloc_pic.a")
set(LUMRA_JEMALLOC_HEADER "${LUMRA_JEMALLOC_DIR}/include/jemalloc/jemalloc.h")

add_custom_command(
  OUTPUT "${LUMRA_JEMALLOC_LIBRARY}" "${LUMRA_JEMALLOC_HEADER}"
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/build_jemalloc.sh" "${LUMRA_JEMALLOC_DIR}"
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/build_jemalloc.sh"
  COMMENT "Building jemalloc from Debian's source package"
  VERBATIM)
add_custom_target(jemalloc_build DEPENDS "${LUMRA_JEMALLOC_LIBRARY}" "${LUMRA_JEMALLOC_HEADER}")

# An imported target's include folder must exist when the build is generated.
file(MAKE_DIRECTORY "${LUMRA_JEMALLOC_DIR}/include")
add_library(jemalloc_pic STATIC IMPORTED GLOBAL)
set_target_properties(jemalloc_pic PROPERTIES
  IMPORTED_LOCATION "${LUMRA_JEMALLOC_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LUMRA_JEMALLOC_DIR}/include"
  INTERFACE_LINK_LIBRARIES "Threads::Threads;dl;m")

function(lumra_use_jemalloc target)
  target_link_libraries(${target} PRIVATE jemalloc_pic)
  add_dependencies(${target} jemalloc_build)
endfunction()
