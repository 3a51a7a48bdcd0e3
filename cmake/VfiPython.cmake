# The Python module's copies of the project's libraries (VFI_PYTHON).
#
# A Python extension is a shared object, so everything it links is compiled
# position-independent. The programs keep their own libraries, compiled as
# before: the module links copies of them, made here from the same sources,
# include folders, definitions and options, and linked to each other's copies
# as the originals are linked (vfi_cblas to the static archives of
# vfi_cblas_static, cmake/VfiBlas.cmake). The copies are built only when the
# option is on.

# vfi_pic_copies(<library> ...): for each, <library>_pic. Call after the
# libraries have been defined in full.
function(vfi_pic_copies)
  set(originals ${ARGN})
  foreach(original IN LISTS originals)
    get_target_property(type ${original} TYPE)
    get_target_property(sources ${original} SOURCES)
    get_target_property(folder ${original} SOURCE_DIR)
    set(copy ${original}_pic)
    set(absolute "")
    foreach(source IN LISTS sources)
      if(IS_ABSOLUTE "${source}")
        list(APPEND absolute "${source}")
      else()
        list(APPEND absolute "${folder}/${source}")
      endif()
    endforeach()
    if(type STREQUAL "OBJECT_LIBRARY")
      add_library(${copy} OBJECT ${absolute})
    elseif(type STREQUAL "STATIC_LIBRARY")
      add_library(${copy} STATIC ${absolute})
    else()
      message(FATAL_ERROR "vfi_pic_copies: ${original} is a ${type}, not a static or object library")
    endif()
    set_target_properties(${copy} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    foreach(property IN ITEMS INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                              INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_DEFINITIONS
                              INTERFACE_COMPILE_OPTIONS CXX_STANDARD)
      get_target_property(value ${original} ${property})
      if(value)
        set_property(TARGET ${copy} PROPERTY ${property} "${value}")
      endif()
    endforeach()
    # The module binds its own symbols (-Bsymbolic, archives hidden): nothing
    # can interpose on them, so the compiler may inline and call them
    # directly as in the programs' copies. The device layer's thread-local
    # indices (a few dozen bytes) live in the static TLS block, as in a
    # program: a shared object's default model would call __tls_get_addr on
    # every access of a kernel's thread.
    target_compile_options(${copy} PRIVATE -fno-semantic-interposition -ftls-model=initial-exec)
    foreach(property IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(value ${original} ${property})
      if(NOT value)
        continue()
      endif()
      set(mapped "")
      foreach(item IN LISTS value)
        foreach(other IN LISTS originals ITEMS vfi_cblas)
          if(other STREQUAL "vfi_cblas")
            set(replacement vfi_cblas_static)
          else()
            set(replacement ${other}_pic)
          endif()
          if(item STREQUAL other)
            set(item ${replacement})
          endif()
          string(REPLACE "<LINK_ONLY:${other}>" "<LINK_ONLY:${replacement}>" item "${item}")
        endforeach()
        list(APPEND mapped "${item}")
      endforeach()
      set_property(TARGET ${copy} PROPERTY ${property} "${mapped}")
    endforeach()
    get_target_property(depends ${original} MANUALLY_ADDED_DEPENDENCIES)
    if(depends)
      add_dependencies(${copy} ${depends})
    endif()
  endforeach()
endfunction()
