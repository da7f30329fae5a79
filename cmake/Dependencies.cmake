# Debian-packaged dependencies (installed by scripts/bootstrap.sh).

find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.74 REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
# Crypto++ is a C++ library: a target with a private C++ runtime (the Python
# module, property LUMRA_PRIVATE_RUNTIME) links its static archive, so that
# its allocations go through that runtime; everything else links it shared.
find_library(LUMRA_CRYPTOPP_STATIC NAMES libcrypto++.a HINTS ${CRYPTOPP_LIBDIR} REQUIRED)
set_target_properties(PkgConfig::CRYPTOPP PROPERTIES INTERFACE_LINK_LIBRARIES
  "$<IF:$<BOOL:$<TARGET_PROPERTY:LUMRA_PRIVATE_RUNTIME>>,${LUMRA_CRYPTOPP_STATIC},${pkgcfg_lib_CRYPTOPP_crypto++}>")

if(LUMRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
# Google Benchmark serves the benchmarks only: without it they are left out
# and the libraries, tests and module build as before.
if(LUMRA_BUILD_BENCHMARKS)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    message(STATUS "Google Benchmark not found: the benchmarks are not built")
    set(LUMRA_BUILD_BENCHMARKS OFF)
  endif()
endif()
