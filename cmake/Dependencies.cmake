# Debian-packaged dependencies (installed by scripts/bootstrap.sh).

find_package(Threads REQUIRED)
find_package(TBB REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(Boost 1.74 REQUIRED)

find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)

if(LUMRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(LUMRA_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
