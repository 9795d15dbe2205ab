# Qt resource bundles of the viewer. Each folder that ships resources (qml/, images/, fonts/,
# viewer/controls/) builds an OBJECT library from its .qrc files and calls
# vek_add_viewer_resources(target); the viewer links every such library, so their static
# resource initialisers run without Q_INIT_RESOURCE calls.
function(vek_add_viewer_resources target)
  set_property(GLOBAL APPEND PROPERTY VEK_VIEWER_RESOURCE_TARGETS ${target})
endfunction()

# vek_add_viewer_qrc_library(target NAME rcc_name QRC file.qrc): packs one .qrc file of the
# current folder into the OBJECT library `target` and joins it to the viewer's resources.
function(vek_add_viewer_qrc_library target)
  cmake_parse_arguments(ARG "" "NAME;QRC" "" ${ARGN})
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core)
  qt5_add_resources(sources ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_QRC} OPTIONS --name ${ARG_NAME})
  add_library(${target} OBJECT ${sources})
  target_link_libraries(${target} PRIVATE Qt5::Core)
  vek_add_viewer_resources(${target})
endfunction()
