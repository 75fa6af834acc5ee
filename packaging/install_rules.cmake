# What `cmake --install` puts where, by the freedesktop conventions:
#   <libexecdir>/tamblin/tamblin           the program (a private folder: the
#   <libexecdir>/tamblin/web-process/      program finds its web-process module
#                                          beside itself, wherever the prefix is)
#   <bindir>/tamblin                       the command, a relative link to the program
#   <datadir>/applications/<id>.desktop    the menu entry (and tamblin: links)
#   <datadir>/icons/hicolor/...            the icon, at the usual sizes and as SVG
#   <datadir>/metainfo/<id>.metainfo.xml   the description software centres show
#   <mandir>/man1/tamblin.1                the manual page
#   <datadir>/locale/<lang>/LC_MESSAGES/   the shell's translations (po/)
# A distribution package also installs the component "package": the marker
# that tells the updater a package manager looks after this copy
# (`cmake --install <build> --component package`; scripts/package.sh --deb).
include(GNUInstallDirs)

set(_linux "${PROJECT_SOURCE_DIR}/packaging/linux")
set(_out "${CMAKE_CURRENT_BINARY_DIR}/installed")
set(_private "${CMAKE_INSTALL_LIBEXECDIR}/tamblin")
set(_id "${TAMBLIN_IDENTIFIER}")
set(TAMBLIN_ICON_SIZES 16 24 32 48 64 128 256 512)

install(TARGETS tamblin RUNTIME DESTINATION "${_private}")
install(TARGETS tamblin_web_process LIBRARY DESTINATION "${_private}/web-process")

# The command: a link relative to the prefix, so a moved prefix keeps working.
include(InstallPaths)
tamblin_install_path_between(_program_from_bindir BINDIR "" LIBEXECDIR tamblin/tamblin)
file(MAKE_DIRECTORY "${_out}/bin")
file(CREATE_LINK "${_program_from_bindir}" "${_out}/bin/tamblin" SYMBOLIC)
install(FILES "${_out}/bin/tamblin" DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The texts, filled in from the same templates as the app folder's.
set(IDENTIFIER "${_id}")
set(VERSION "${TAMBLIN_VERSION}")
set(DOMAIN "${TAMBLIN_SERVICE_DOMAIN}")
string(TIMESTAMP DATE "%Y-%m-%d" UTC)  # SOURCE_DATE_EPOCH when set
set(MAKER "${TAMBLIN_MAKER}")
foreach(_from_to "&;&amp;" "<;&lt;" ">;&gt;")
  list(GET _from_to 0 _from)
  list(GET _from_to 1 _to)
  string(REPLACE "${_from}" "${_to}" MAKER "${MAKER}")
endforeach()
# With their translations merged in (po/CMakeLists.txt).
configure_file("${TAMBLIN_TRANSLATED_TEMPLATES}/app.desktop.in" "${_out}/${_id}.desktop" @ONLY)
configure_file("${TAMBLIN_TRANSLATED_TEMPLATES}/metainfo.xml.in" "${_out}/${_id}.metainfo.xml" @ONLY)
file(WRITE "${_out}/package/installed-by-package" "${_id}\n")
install(FILES "${_out}/${_id}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_out}/${_id}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_linux}/tamblin.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
install(FILES "${_out}/package/installed-by-package" DESTINATION "${_private}"
        COMPONENT package EXCLUDE_FROM_ALL)

# The icon: drawn as SVG, rendered to PNG at build time.
set(_hicolor "${CMAKE_INSTALL_DATADIR}/icons/hicolor")
install(FILES "${_linux}/icon.svg" DESTINATION "${_hicolor}/scalable/apps" RENAME "${_id}.svg")
find_program(TAMBLIN_RSVG_CONVERT rsvg-convert)
if(TAMBLIN_RSVG_CONVERT)
  set(_pngs "")
  foreach(_size IN LISTS TAMBLIN_ICON_SIZES)
    set(_png "${_out}/icons/${_size}x${_size}/${_id}.png")
    add_custom_command(
      OUTPUT "${_png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${_out}/icons/${_size}x${_size}"
      COMMAND "${TAMBLIN_RSVG_CONVERT}" -w ${_size} -h ${_size} -o "${_png}" "${_linux}/icon.svg"
      DEPENDS "${_linux}/icon.svg"
      VERBATIM)
    list(APPEND _pngs "${_png}")
    install(FILES "${_png}" DESTINATION "${_hicolor}/${_size}x${_size}/apps")
  endforeach()
  add_custom_target(tamblin_icons ALL DEPENDS ${_pngs})
else()
  message(STATUS "rsvg-convert not found: only the scalable icon is installed")
endif()
