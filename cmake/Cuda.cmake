# The GPU back end qiv_cuda needs a working NVIDIA nvcc: taken from CUDACXX or
# CMAKE_CUDA_COMPILER when given, else from PATH or /usr/local/cuda/bin, and
# tried on a test project first. Without it the library and its tests are
# skipped; the host reference of the kernel arithmetic is plain C++ and is
# built either way.

set(LUMRA_HAVE_CUDA OFF)
if(NOT LUMRA_BUILD_CUDA)
  message(STATUS "qiv_cuda: skipped (LUMRA_BUILD_CUDA is OFF)")
  return()
endif()

if(NOT DEFINED CMAKE_CUDA_COMPILER AND NOT DEFINED ENV{CUDACXX})
  find_program(LUMRA_NVCC nvcc HINTS /usr/local/cuda/bin)
  if(LUMRA_NVCC)
    set(ENV{CUDACXX} "${LUMRA_NVCC}")
  endif()
endif()

include(CheckLanguage)
check_language(CUDA)
if(CMAKE_CUDA_COMPILER)
  # Device code for compute capabilities 8.6, 8.9 and 12.0 only, as cubins (no PTX).
  set(CMAKE_CUDA_ARCHITECTURES 86-real 89-real 120-real)
  enable_language(CUDA)
  # Release builds keep their assertions, device and host code alike.
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REPLACE "-DNDEBUG" "" CMAKE_CUDA_FLAGS_${config} "${CMAKE_CUDA_FLAGS_${config}}")
  endforeach()
  set(LUMRA_HAVE_CUDA ON)
  message(STATUS "qiv_cuda: CUDA compiler ${CMAKE_CUDA_COMPILER} (${CMAKE_CUDA_COMPILER_VERSION})")
else()
  message(STATUS "qiv_cuda: skipped, no working CUDA compiler (nvcc) found; set CUDACXX to build the GPU back end")
endif()
