# jemalloc, built by scripts/bootstrap.sh from Debian's source package into a
# cache folder of the build tree, with a je_ prefix and without initial-exec
# TLS so that it can live inside a dlopen()ed Python extension module.

set(LUMRA_JEMALLOC_DIR "${PROJECT_SOURCE_DIR}/build/cache/jemalloc" CACHE PATH
    "Install prefix of the project's jemalloc build")
if(EXISTS "${LUMRA_JEMALLOC_DIR}/lib/libjemalloc_pic.a")
  add_library(jemalloc_pic STATIC IMPORTED GLOBAL)
  set_target_properties(jemalloc_pic PROPERTIES
    IMPORTED_LOCATION "${LUMRA_JEMALLOC_DIR}/lib/libjemalloc_pic.a"
    INTERFACE_INCLUDE_DIRECTORIES "${LUMRA_JEMALLOC_DIR}/include"
    INTERFACE_LINK_LIBRARIES "Threads::Threads;dl;m")
  set(LUMRA_HAVE_JEMALLOC ON)
  message(STATUS "jemalloc: ${LUMRA_JEMALLOC_DIR}")
else()
  set(LUMRA_HAVE_JEMALLOC OFF)
  message(STATUS "jemalloc: not built yet (run scripts/bootstrap.sh)")
endif()
