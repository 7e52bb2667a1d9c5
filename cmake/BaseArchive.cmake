# The engine's base archive: packs data/shared/ (the foundation scripts, the
# shader library, the default font and the performance reference) into
# <build>/dist/dataS.tva, with entry names "shared/...", and compiles the
# archive's CRC-64 into the library `tolvex_base_archive`, which defines
# expectedBaseArchiveChecksum() (base/io/BaseArchive.h). The checksum is
# taken from the very archive the same command wrote.
#
# Targets: tolvex_base_archive_data (the packed archive), tolvex_base_archive
# (the checksum library; linking it also builds the archive).
include_guard(GLOBAL)

set(TOLVEX_ARCHIVE_KEY "" CACHE STRING
    "AES key of the packed archives, 32 hexadecimal digits (empty: the engine's default key)")

set(TOLVEX_BASE_DATA_DIR "${CMAKE_SOURCE_DIR}/data/shared")
set(TOLVEX_BASE_ARCHIVE "${TOLVEX_DIST_DIR}/dataS.tva")
set(TOLVEX_BASE_ARCHIVE_SOURCE "${CMAKE_BINARY_DIR}/generated/BaseArchiveChecksum.cpp")

file(GLOB_RECURSE TOLVEX_BASE_DATA_FILES CONFIGURE_DEPENDS "${TOLVEX_BASE_DATA_DIR}/*")
# The list of packed files, rewritten only when it changes: removing a file
# repacks the archive too.
list(SORT TOLVEX_BASE_DATA_FILES)
string(REPLACE ";" "\n" _tolvex_base_data_list "${TOLVEX_BASE_DATA_FILES}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/BaseArchiveFiles.txt"
     CONTENT "${_tolvex_base_data_list}\n" @ONLY)

set(_tolvex_key_args)
if(TOLVEX_ARCHIVE_KEY)
  set(_tolvex_key_args -key "${TOLVEX_ARCHIVE_KEY}")
endif()

add_custom_command(
  OUTPUT "${TOLVEX_BASE_ARCHIVE}" "${TOLVEX_BASE_ARCHIVE_SOURCE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${TOLVEX_DIST_DIR}" "${CMAKE_BINARY_DIR}/generated"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tvapack> ${_tolvex_key_args} -prefix shared "${TOLVEX_BASE_DATA_DIR}" "${TOLVEX_BASE_ARCHIVE}"
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:tvapack> -checksum "${TOLVEX_BASE_ARCHIVE}" "${TOLVEX_BASE_ARCHIVE_SOURCE}"
  DEPENDS tvapack ${TOLVEX_BASE_DATA_FILES} "${CMAKE_BINARY_DIR}/generated/BaseArchiveFiles.txt"
  COMMENT "Packing the base archive dataS.tva"
  VERBATIM)

add_custom_target(tolvex_base_archive_data ALL DEPENDS "${TOLVEX_BASE_ARCHIVE}")

add_library(tolvex_base_archive STATIC "${TOLVEX_BASE_ARCHIVE_SOURCE}")
target_link_libraries(tolvex_base_archive PUBLIC tolvex_base)
add_dependencies(tolvex_base_archive tolvex_base_archive_data)
