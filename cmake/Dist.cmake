# Assembles the runnable program folder: the executable, the default
# game.xml and physics.xml, the engine's data under shared/ and the demo game.
file(GLOB_RECURSE TOLVEX_SHARED_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/shared/*)
file(GLOB_RECURSE TOLVEX_DEMO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/demo/*)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/dist.stamp
  # copy_if_different keeps game.xml's time when nothing changed, so a
  # rebuild does not make every profile copy look out of date.
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/game.xml ${TOLVEX_DIST_DIR}/game.xml
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/physics.xml ${TOLVEX_DIST_DIR}/physics.xml
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/shared ${TOLVEX_DIST_DIR}/shared
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/demo ${TOLVEX_DIST_DIR}/demo
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/dist.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/data/game.xml ${CMAKE_SOURCE_DIR}/data/physics.xml ${TOLVEX_SHARED_FILES} ${TOLVEX_DEMO_FILES}
  COMMENT "Assembling the program folder"
  VERBATIM)
add_custom_target(dist ALL DEPENDS ${CMAKE_BINARY_DIR}/dist.stamp tolvex)

if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/BaseArchive.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/BaseArchive.cmake)
endif()
