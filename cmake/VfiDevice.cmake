# The device the GPU solver runs on, chosen with -DVFI_DEVICE=<name>:
#   layer  the CPU device layer of src/devicelayer, built by the host compiler
#          (default; needs no part of the CUDA toolkit)
#   cuda   a GPU: nvcc compiles the kernels, linked with the CUDA runtime and cuBLAS
set(VFI_DEVICE "layer" CACHE STRING "device of the GPU solver: layer or cuda")
set_property(CACHE VFI_DEVICE PROPERTY STRINGS layer cuda)

if(VFI_DEVICE STREQUAL "cuda")
  if(NOT CMAKE_CUDA_COMPILER AND NOT DEFINED ENV{CUDACXX})
    find_program(VFI_NVCC nvcc PATHS /usr/local/cuda/bin)
    if(VFI_NVCC)
      set(CMAKE_CUDA_COMPILER "${VFI_NVCC}")
    endif()
  endif()
  # Machine code for compute capability 7.5 (sm_75, the oldest nvcc 13 builds
  # for) up to 12.0, plus PTX of 12.0 for later devices. Override with
  # -DCMAKE_CUDA_ARCHITECTURES=...
  if(NOT DEFINED CMAKE_CUDA_ARCHITECTURES)
    set(CMAKE_CUDA_ARCHITECTURES 75-real 80-real 86-real 89-real 90-real 100-real 120)
  endif()
  enable_language(CUDA)
  find_package(CUDAToolkit REQUIRED)
elseif(NOT VFI_DEVICE STREQUAL "layer")
  message(FATAL_ERROR "VFI_DEVICE is '${VFI_DEVICE}': it must be layer or cuda")
endif()
message(STATUS "Device of the GPU solver: ${VFI_DEVICE}")
