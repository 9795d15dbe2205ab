# Qt resource bundles of the viewer. Each folder that ships resources (qml/, images/, fonts/,
# viewer/controls/) builds an OBJECT library from its .qrc files and calls
# vek_add_viewer_resources(target); the viewer links every such library, so their static
# resource initialisers run without Q_INIT_RESOURCE calls.
function(vek_add_viewer_resources target)
  set_property(GLOBAL APPEND PROPERTY VEK_VIEWER_RESOURCE_TARGETS ${target})
endfunction()
