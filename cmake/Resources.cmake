# zet_resource_module(NAME DIR) makes the object library zet_res_<NAME> from
# the .dlg and .png files of DIR. Link it into the executable (or an object
# library linked there): the module registers itself at start-up, and its
# objects are linked whole, so no lookup by name can miss it.
function(zet_resource_module name dir)
  file(GLOB inputs CONFIGURE_DEPENDS ${dir}/*.dlg ${dir}/*.png)
  list(SORT inputs)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/resources_${name}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND dlgres ${name} ${out} ${inputs}
    DEPENDS dlgres ${inputs}
    COMMENT "Compiling resource module ${name}")
  add_library(zet_res_${name} OBJECT ${out})
  target_link_libraries(zet_res_${name} PUBLIC zet_os_ui)
endfunction()
