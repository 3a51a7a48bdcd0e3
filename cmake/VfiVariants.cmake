# Settings variants of a program, built cheaply against an existing build: the
# routines are compiled once there, and each variant compiles only its settings
# object and the program's entry point, in a build folder of its own.
#
# In a build (the base), vfi_export_variant_kit(<program> ...) writes
# <base>/variants/kit.cmake: the base's settings, its build options, each
# program's sources and the routines it links, as imported targets.
#
# A variant is configured from this same source tree with the base named:
#   cmake -S <source> -B <dir> -DVFI_VARIANT_OF=<base> -DVFI_NK=4096 ...
#   cmake --build <dir> --target vfi-solution
# The settings given to the variant, on its first configure or a later one,
# are its own and stay (-UVFI_NK gives one back to the base). Every other
# setting is the base's current value, taken again at each configure, and a
# reconfigured base rewrites the kit, which reconfigures the variant at its
# next build. The settings are checked as in any build: a refused setting
# stops the configure or the build.

set(VFI_VARIANT_OF "" CACHE PATH "build folder whose routines this settings variant links")

# Build options a variant takes over from its base, so that its objects are
# compiled as the routines were.
set(VFI_VARIANT_INHERITED CMAKE_BUILD_TYPE VFI_DEVICE VFI_BLAS VFI_SANITIZE VFI_SANITIZE_THREAD)

# The build targets <target> links, directly or through others.
function(_vfi_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending t)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${property})
      if(NOT libs)
        continue()
      endif()
      foreach(lib IN LISTS libs)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        if(NOT TARGET ${lib} OR lib IN_LIST seen)
          continue()
        endif()
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          list(APPEND seen ${lib})
          list(APPEND pending ${lib})
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# vfi_export_variant_kit(<program> ...): every program links vfi_settings,
# which a variant replaces with its own.
function(vfi_export_variant_kit)
  set(kit "${CMAKE_BINARY_DIR}/variants/kit.cmake")
  set(text "# Written by the build in ${CMAKE_BINARY_DIR}; read by its settings variants.\n")
  string(APPEND text "set(VFI_VARIANT_BASE_SOURCE \"${PROJECT_SOURCE_DIR}\")\n")
  foreach(option IN LISTS VFI_VARIANT_INHERITED)
    string(APPEND text "set(VFI_VARIANT_BASE_${option} \"${${option}}\")\n")
  endforeach()
  foreach(s IN LISTS VFI_SETTING_NAMES)
    string(APPEND text "set(VFI_VARIANT_BASE_SETTING_${s} \"${VFI_${s}}\")\n")
  endforeach()

  set(routines "")
  foreach(program IN LISTS ARGN)
    get_target_property(sources ${program} SOURCES)
    get_target_property(dir ${program} SOURCE_DIR)
    set(absolute "")
    foreach(src IN LISTS sources)
      get_filename_component(src "${src}" ABSOLUTE BASE_DIR "${dir}")
      list(APPEND absolute "${src}")
    endforeach()
    get_target_property(libs ${program} LINK_LIBRARIES)
    list(REMOVE_ITEM libs vfi_settings)
    list(TRANSFORM libs PREPEND "vfi::")
    _vfi_link_closure(${program} closure)
    list(REMOVE_ITEM closure vfi_settings)
    list(APPEND routines ${closure})
    string(APPEND text "set(VFI_VARIANT_${program}_SOURCES \"${absolute}\")\n")
    string(APPEND text "set(VFI_VARIANT_${program}_LINK \"${libs}\")\n")
  endforeach()
  list(REMOVE_DUPLICATES routines)
  string(APPEND text "set(VFI_VARIANT_PROGRAMS \"${ARGN}\")\n")

  # The packages of the imported targets the routines link, found again by the variant.
  set(packages "")
  foreach(t IN LISTS routines)
    get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS libs)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
      if(lib MATCHES "^([A-Za-z0-9_]+)::")
        set(package ${CMAKE_MATCH_1})
        if(package STREQUAL "CUDA")
          set(package CUDAToolkit)
        endif()
        list(APPEND packages ${package})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  string(APPEND text "set(VFI_VARIANT_PACKAGES \"${packages}\")\n")
  string(APPEND text "include(\"${CMAKE_BINARY_DIR}/variants/routines.cmake\")\n")

  export(TARGETS ${routines} NAMESPACE vfi:: FILE "${CMAKE_BINARY_DIR}/variants/routines.cmake")
  file(WRITE "${kit}" "${text}")
endfunction()

# In a variant: the base's settings become this build's defaults. Before the
# settings are declared.
macro(vfi_variant_read_kit)
  set(_kit "${VFI_VARIANT_OF}/variants/kit.cmake")
  if(NOT EXISTS "${_kit}")
    message(FATAL_ERROR "VFI_VARIANT_OF: ${VFI_VARIANT_OF} is not a configured vfi build "
                        "(no variants/kit.cmake)")
  endif()
  include("${_kit}")
  if(NOT VFI_VARIANT_BASE_SOURCE STREQUAL PROJECT_SOURCE_DIR)
    message(FATAL_ERROR "VFI_VARIANT_OF: ${VFI_VARIANT_OF} was built from ${VFI_VARIANT_BASE_SOURCE}, "
                        "not from ${PROJECT_SOURCE_DIR}")
  endif()
  foreach(_option IN LISTS VFI_VARIANT_INHERITED)
    set(${_option} "${VFI_VARIANT_BASE_${_option}}")
  endforeach()
  # A setting is the variant's own when it was given here: an entry of this
  # cache that is listed as own, that no configure took from the base, or
  # that differs from what the last one took. The others follow the base.
  include(VfiSettingsRules)
  set(_own "")
  foreach(_s IN LISTS VFI_SETTING_NAMES)
    if(DEFINED CACHE{VFI_${_s}}
       AND (_s IN_LIST VFI_VARIANT_OWN_SETTINGS OR NOT DEFINED CACHE{VFI_VARIANT_TAKEN_${_s}}
            OR NOT "$CACHE{VFI_${_s}}" STREQUAL "$CACHE{VFI_VARIANT_TAKEN_${_s}}"))
      list(APPEND _own ${_s})
      unset(VFI_VARIANT_TAKEN_${_s} CACHE)
    else()
      set(VFI_${_s} "${VFI_VARIANT_BASE_SETTING_${_s}}" CACHE STRING "the base build's setting" FORCE)
      set(VFI_VARIANT_TAKEN_${_s} "${VFI_VARIANT_BASE_SETTING_${_s}}" CACHE INTERNAL "")
    endif()
  endforeach()
  set(VFI_VARIANT_OWN_SETTINGS "${_own}" CACHE INTERNAL "the settings given to this variant")
  set(_shown "")
  foreach(_s IN LISTS _own)
    string(APPEND _shown " VFI_${_s}=$CACHE{VFI_${_s}}")
  endforeach()
  message(STATUS "Settings variant of ${VFI_VARIANT_OF}: its own settings${_shown}, the others the base's")
endmacro()

# In a variant: its settings object and the programs, linked with the base's routines.
function(vfi_build_variant)
  foreach(package IN LISTS VFI_VARIANT_PACKAGES)
    find_package(${package} REQUIRED)
  endforeach()
  vfi_add_settings(vfi_settings)
  foreach(program IN LISTS VFI_VARIANT_PROGRAMS)
    vfi_settings_program(${program} SOURCES ${VFI_VARIANT_${program}_SOURCES} LINK ${VFI_VARIANT_${program}_LINK})
  endforeach()
endfunction()
