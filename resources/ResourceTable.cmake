# pelmor_resource_table(OUTPUT file.cpp TABLE name SOURCE_DIR dir [OVERLAY dir]
#                       [GENERATED type/id=file ...])
#
# Writes a C++ source that embeds every resource of SOURCE_DIR (files <type>/<id>.<ext>, see
# README.md) as bytes and defines the table `platform::detail::<TABLE>` over them. GENERATED adds
# build-time files under their type and id; OVERLAY's files take the place of the resource with the
# same type and id, or are added. The source is rewritten only when the set of files changes; the
# bytes are read by the assembler (.incbin), and the object is rebuilt when any file changes.

# The sort key "<type>/<id, 5 digits>" of a resource; WHAT names it in an error.
function(_pelmor_resource_key type digits out what)
  math(EXPR id "${digits}")  # drops leading zeros
  if(id GREATER 65535)
    message(FATAL_ERROR "Resource ${what}: the id must be 0 to 65535")
  endif()
  string(LENGTH "${id}" length)
  math(EXPR pad "5 - ${length}")
  string(REPEAT "0" ${pad} zeros)
  set(${out} "${type}/${zeros}${id}" PARENT_SCOPE)
endfunction()

# Reads the resources below DIR into the lists <prefix>_KEYS and <prefix>_<key> = file, where key is
# "<type>/<id, 5 digits>" so that a plain sort orders by type, then id.
function(_pelmor_collect_resources dir prefix)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${dir} ${dir}/*)
  set(keys)
  foreach(rel ${files})
    string(REGEX MATCH "(^|/)\\." hidden "${rel}")
    if(hidden OR NOT rel MATCHES "/")
      continue()  # dot files, and this folder's own README and CMake files
    endif()
    if(NOT rel MATCHES "^([a-z0-9_]+)/([0-9]+)(\\.[^/]*)?$")
      message(FATAL_ERROR "Resource ${dir}/${rel} is not named <type>/<id>.<ext> (see resources/README.md)")
    endif()
    _pelmor_resource_key(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} key "${dir}/${rel}")
    if(DEFINED ${prefix}_${key})
      message(FATAL_ERROR "Resources ${${prefix}_${key}} and ${dir}/${rel} have the same type and id")
    endif()
    set(${prefix}_${key} ${dir}/${rel})
    set(${prefix}_${key} ${dir}/${rel} PARENT_SCOPE)
    list(APPEND keys ${key})
  endforeach()
  set(${prefix}_KEYS ${keys} PARENT_SCOPE)
endfunction()

function(pelmor_resource_table)
  cmake_parse_arguments(ARG "" "OUTPUT;TABLE;SOURCE_DIR;OVERLAY" "GENERATED" ${ARGN})
  _pelmor_collect_resources(${ARG_SOURCE_DIR} base)
  set(keys ${base_KEYS})
  foreach(key ${keys})
    set(file_${key} ${base_${key}})
  endforeach()

  foreach(item ${ARG_GENERATED})
    if(NOT item MATCHES "^([a-z0-9_]+)/([0-9]+)=(.+)$")
      message(FATAL_ERROR "pelmor_resource_table: GENERATED item '${item}' is not type/id=file")
    endif()
    set(file ${CMAKE_MATCH_3})
    _pelmor_resource_key(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} key "${file}")
    if(DEFINED file_${key})
      message(FATAL_ERROR "Resource ${file_${key}} is made at build time; replace it through "
                          "PELMOR_RESOURCE_OVERLAY instead")
    endif()
    set(file_${key} ${file})
    list(APPEND keys ${key})
  endforeach()

  if(ARG_OVERLAY)
    get_filename_component(overlay ${ARG_OVERLAY} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    if(NOT IS_DIRECTORY ${overlay})
      message(FATAL_ERROR "PELMOR_RESOURCE_OVERLAY ${overlay} is not a folder")
    endif()
    _pelmor_collect_resources(${overlay} over)
    foreach(key ${over_KEYS})
      set(file_${key} ${over_${key}})
      list(APPEND keys ${key})
    endforeach()
  endif()
  list(REMOVE_DUPLICATES keys)
  list(SORT keys)

  set(asm "")
  set(decls "")
  set(rows "")
  set(files "")
  set(n 0)
  foreach(key ${keys})
    string(REGEX MATCH "^([a-z0-9_]+)/([0-9]+)$" _ "${key}")
    set(type ${CMAKE_MATCH_1})
    math(EXPR id "${CMAKE_MATCH_2}")
    set(file ${file_${key}})
    set(sym "${ARG_TABLE}_${n}")
    string(REPLACE "\\" "\\\\" quoted "${file}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(APPEND asm "    .balign 16\n${sym}:\n    .incbin \"${quoted}\"\n${sym}_end:\n"
                      "    .byte 0\n    .balign 8\n${sym}_size:\n    .quad ${sym}_end - ${sym}\n")
    string(APPEND decls "extern \"C\" const std::uint8_t ${sym}[];\n"
                        "extern \"C\" const std::uint64_t ${sym}_size;\n")
    string(APPEND rows "    {\"${type}\", ${id}, ${sym}, &${sym}_size},\n")
    list(APPEND files ${file})
    math(EXPR n "${n} + 1")
  endforeach()

  string(CONCAT text "// Made by resources/ResourceTable.cmake; do not edit.\n"
           "#include <cstddef>\n#include <cstdint>\n\n#include \"platform/resources_table.h\"\n\n")
  string(APPEND text "// Each resource is followed by a zero byte that its size does not count.\n"
                     "asm(R\"PELMOR_RESOURCES(\n    .pushsection .rodata.pelmor_resources,\"a\"\n"
                     "${asm}    .popsection\n)PELMOR_RESOURCES\");\n\n${decls}\n"
                     "namespace platform::detail {\n\n"
                     "extern const ResourceEntry ${ARG_TABLE}_entries[];\n"
                     "const ResourceEntry ${ARG_TABLE}_entries[] = {\n${rows}    {nullptr, 0, nullptr, nullptr},\n};\n"
                     "extern const ResourceTable ${ARG_TABLE};\n"
                     "const ResourceTable ${ARG_TABLE} = {${ARG_TABLE}_entries, ${n}};\n\n"
                     "}  // namespace platform::detail\n")
  file(WRITE ${ARG_OUTPUT}.in "${text}")
  configure_file(${ARG_OUTPUT}.in ${ARG_OUTPUT} COPYONLY)
  set_source_files_properties(${ARG_OUTPUT} PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()
