# The files shipped beside the programs (the session templates, the data tables): copied next to
# the built programs, which find them in their own folder (target korrin_data), and installed
# with them. Included by CMakeLists.txt and by the Windows build (cmake/windows.cmake), once the
# programs faltrix, morvent and zelbrin are defined.
file(GLOB KORRIN_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.ptx ${CMAKE_SOURCE_DIR}/data/*.tsv
     ${CMAKE_SOURCE_DIR}/data/*.mtl)
set(KORRIN_DATA_COPIES)
foreach(f ${KORRIN_DATA_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${CMAKE_BINARY_DIR}/${name}
                     DEPENDS ${f} VERBATIM)
  list(APPEND KORRIN_DATA_COPIES ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(korrin_data ALL DEPENDS ${KORRIN_DATA_COPIES})
add_dependencies(faltrix korrin_data)
add_dependencies(morvent korrin_data)
# zelbrin reads its plug-in table from its own folder.
add_dependencies(zelbrin korrin_data)
install(TARGETS faltrix morvent zelbrin RUNTIME DESTINATION bin)
install(FILES ${KORRIN_DATA_FILES} DESTINATION bin)
