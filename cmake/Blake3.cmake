# The reference BLAKE3 C library, built from the sources that Debian's
# librust-blake3-dev installs. They are compiled in place, never copied into
# this repository.

file(GLOB BLAKE3_CANDIDATES LIST_DIRECTORIES true "/usr/share/cargo/registry/blake3-*/c")
set(BLAKE3_C_DIR "")
if(BLAKE3_CANDIDATES)
  list(SORT BLAKE3_CANDIDATES COMPARE NATURAL ORDER DESCENDING)
  list(GET BLAKE3_CANDIDATES 0 BLAKE3_C_DIR)
endif()
if(NOT BLAKE3_C_DIR OR NOT EXISTS "${BLAKE3_C_DIR}/blake3.c")
  message(FATAL_ERROR
    "BLAKE3 C sources not found under /usr/share/cargo/registry/blake3-*/c. "
    "Install the Debian package librust-blake3-dev (scripts/bootstrap.sh does this).")
endif()
message(STATUS "BLAKE3 C sources: ${BLAKE3_C_DIR}")

add_library(blake3 STATIC
  ${BLAKE3_C_DIR}/blake3.c
  ${BLAKE3_C_DIR}/blake3_dispatch.c
  ${BLAKE3_C_DIR}/blake3_portable.c
  ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
# The library's internal routines (blake3_impl.h) are used for the batched
# chunk hashing of the Merkle tree, so that header directory is exported too.
target_include_directories(blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})
set_target_properties(blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
