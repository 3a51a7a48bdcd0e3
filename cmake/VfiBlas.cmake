# The CBLAS library of the host solver, chosen with -DVFI_BLAS=<name>:
#   reference  the reference CBLAS (Debian's libblas-dev)
#   atlas      ATLAS (Debian's libatlas-base-dev)
#   openblas   OpenBLAS, single-threaded build (Debian's libopenblas-serial-dev)
# Each is found with FindBLAS in its own folder and used with its own cblas.h
# (the integer type cblas_idamax returns differs between them). The folder is
# also the run-time search path, so Debian's alternatives cannot swap in
# another library behind the build's back.
set(VFI_BLAS "atlas" CACHE STRING "CBLAS library: reference, atlas or openblas")
set_property(CACHE VFI_BLAS PROPERTY STRINGS reference atlas openblas)

set(_multiarch "${CMAKE_LIBRARY_ARCHITECTURE}")
if(NOT _multiarch)
  set(_multiarch "x86_64-linux-gnu")
endif()
set(_libdir "/usr/lib/${_multiarch}")
set(_incdir "/usr/include/${_multiarch}")

if(VFI_BLAS STREQUAL "reference")
  set(BLA_VENDOR Generic)
  set(_blas_dir "${_libdir}/blas")
  set(_cblas_header "cblas-netlib.h")
  set(_static_archives "${_blas_dir}/libblas.a")
  set(_package "libblas-dev")
elseif(VFI_BLAS STREQUAL "atlas")
  set(BLA_VENDOR ATLAS)
  set(_blas_dir "${_libdir}/atlas")
  set(_cblas_header "cblas-atlas.h")
  set(_static_archives "${_blas_dir}/libblas.a" "${_libdir}/libatlas.a")
  set(_package "libatlas-base-dev")
elseif(VFI_BLAS STREQUAL "openblas")
  set(BLA_VENDOR OpenBLAS)
  set(_blas_dir "${_libdir}/openblas-serial")
  set(_cblas_header "openblas-serial/cblas.h")
  set(_static_archives "${_blas_dir}/libopenblas.a")
  set(_package "libopenblas-serial-dev")
else()
  message(FATAL_ERROR "VFI_BLAS is '${VFI_BLAS}': it must be reference, atlas or openblas")
endif()

set(CMAKE_LIBRARY_PATH "${_blas_dir};${_libdir};${CMAKE_LIBRARY_PATH}")
find_package(BLAS)
find_file(VFI_CBLAS_HEADER_PATH NAMES ${_cblas_header} PATHS ${_incdir} /usr/include NO_DEFAULT_PATH NO_CACHE)
if(NOT BLAS_FOUND OR NOT VFI_CBLAS_HEADER_PATH)
  message(FATAL_ERROR "CBLAS '${VFI_BLAS}' not found: install Debian's ${_package} "
                      "(apt-get install ${_package}) or choose another with -DVFI_BLAS=")
endif()
message(STATUS "CBLAS: ${VFI_BLAS} (${BLAS_LIBRARIES}; header ${VFI_CBLAS_HEADER_PATH})")

add_library(vfi_cblas INTERFACE)
target_link_libraries(vfi_cblas INTERFACE ${BLAS_LIBRARIES})
target_compile_definitions(vfi_cblas INTERFACE
  "VFI_CBLAS_HEADER=\"${VFI_CBLAS_HEADER_PATH}\"" "VFI_CBLAS_NAME=\"${VFI_BLAS}\"")

# vfi_cblas_packages(<out> <file> ...): the Debian packages, with their
# versions, that hold the files, comma-separated ("unknown" if none does).
function(vfi_cblas_packages out)
  set(packages "")
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${file}")
      continue()
    endif()
    get_filename_component(real "${file}" REALPATH)
    execute_process(COMMAND dpkg-query -S "${real}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
      continue()
    endif()
    string(REGEX REPLACE ": /.*$" "" package "${owner}")
    execute_process(COMMAND dpkg-query -W "-f=\${Version}" "${package}" OUTPUT_VARIABLE version
                    RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0)
      list(APPEND packages "${package} ${version}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages ", " joined)
  if(NOT joined)
    set(joined "unknown")
  endif()
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# The same library's static archives, for the Python module (VFI_PYTHON): a
# process that loaded another library of the same SONAME first (NumPy loads
# libblas.so.3, which Debian's alternatives may point at OpenBLAS) would
# otherwise run that library's kernels in the host solver. The module links
# these with their symbols hidden (python/CMakeLists.txt).
if(VFI_PYTHON)
  foreach(_archive IN LISTS _static_archives)
    if(NOT EXISTS "${_archive}")
      message(FATAL_ERROR "VFI_PYTHON needs the static CBLAS archive ${_archive}: install Debian's ${_package}")
    endif()
  endforeach()
  set(VFI_CBLAS_STATIC_ARCHIVES ${_static_archives})
  add_library(vfi_cblas_static INTERFACE)
  target_link_libraries(vfi_cblas_static INTERFACE ${_static_archives})
  if(NOT VFI_BLAS STREQUAL "atlas")
    # The reference and OpenBLAS archives hold Fortran objects too.
    target_link_libraries(vfi_cblas_static INTERFACE gfortran)
  endif()
  target_compile_definitions(vfi_cblas_static INTERFACE
    "VFI_CBLAS_HEADER=\"${VFI_CBLAS_HEADER_PATH}\"" "VFI_CBLAS_NAME=\"${VFI_BLAS}\"")
endif()
