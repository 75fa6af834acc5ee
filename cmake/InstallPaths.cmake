# The path from one install folder to another, relative, so that it holds
# wherever the prefix lies (a moved prefix, a package's staging root).
# FROM_DIR and TO_DIR name GNUInstallDirs folders (BINDIR, LIBEXECDIR,
# DATADIR); FROM_PATH and TO_PATH are paths inside them.
include(GNUInstallDirs)
function(tamblin_install_path_between out from_dir from_path to_dir to_path)
  foreach(_dir IN ITEMS ${from_dir} ${to_dir})
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${_dir}}")
      set(_${_dir} "${CMAKE_INSTALL_${_dir}}")
    else()
      set(_${_dir} "/prefix/${CMAKE_INSTALL_${_dir}}")
    endif()
  endforeach()
  file(RELATIVE_PATH _relative "${_${from_dir}}/${from_path}" "${_${to_dir}}/${to_path}")
  set(${out} "${_relative}" PARENT_SCOPE)
endfunction()
