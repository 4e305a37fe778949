# The installation: cmake --install lays out the program folder under <prefix>/${ZAV_INSTALL_DIR}
# as the build lays it out in "bin" (programs and shared libraries, "PLUGINS/<name>/" with each
# session plug-in and what it needs, the object plug-ins in "plugins", "LANG", the plug-in
# catalogue and the icons), and cpack -G DEB packs the same folder below /opt/zavira with the
# Debian packages it needs as dependencies. Programs of the tests and tools are not installed.
#
# The installed programs find their libraries relative to their own folder ($ORIGIN), so the
# folder works wherever it lies. A file "parameter_config.xml" in the installed folder gives the
# start centre a base path in the user's home, since the program folder itself is not writable
# for its users, and its installer-update mode: the package updates the installation, so the
# start centre neither copies plug-ins into profiles nor runs updates of its own.

set(ZAV_INSTALL_DIR "RUVERE" CACHE STRING "The program folder below the installation prefix")

# Where the start centre of an installed program folder keeps configuration, logs and profiles.
set(ZAV_INSTALL_BASE_PATH "%HOME%/.local/share/zavira" CACHE STRING
    "The start centre's base path in an installation (parameter_config.xml); empty for none")

# zav_install_deliverable(<folder below the program folder> <targets...>)
function(zav_install_deliverable folder)
  if(folder STREQUAL ".")
    set(destination ${ZAV_INSTALL_DIR})
    set(back "")
  else()
    set(destination ${ZAV_INSTALL_DIR}/${folder})
    # One "/.." per level back to the program folder, where the shared libraries lie.
    string(REGEX REPLACE "[^/]+" ".." back "${folder}")
    set(back "/${back}")
  endif()
  foreach(target ${ARGN})
    if(NOT TARGET ${target})
      continue()
    endif()
    set(rpath "$ORIGIN")
    if(back)
      list(APPEND rpath "$ORIGIN${back}")
    endif()
    get_target_property(extra ${target} ZAV_EXTRA_INSTALL_RPATH)
    if(extra)
      list(APPEND rpath ${extra})
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${rpath}")
    install(TARGETS ${target}
      RUNTIME DESTINATION ${destination} COMPONENT workstation
      LIBRARY DESTINATION ${destination} COMPONENT workstation NAMELINK_SKIP)
    if(TARGET marvolt_installation AND NOT target STREQUAL "Marvolt" AND NOT target STREQUAL "Hostlet")
      add_dependencies(marvolt_installation ${target})
    endif()
  endforeach()
endfunction()

# Programs and shared libraries of the program folder.
zav_install_deliverable(. Marvolt Hostlet Renovel Daemonet Stewardo
  Duravo ZAVWIDGETPARSER zavwndmod zavwndweb zavxslengine userprofile ZAVVOG Gadrel)
# The object plug-ins where the object parser looks for them (the device plug-in links the device
# library beside the programs). The
# analytics element lies in the analytics portal's folder as well (below), two levels down.
if(TARGET Tivanel)
  set_target_properties(Tivanel PROPERTIES ZAV_EXTRA_INSTALL_RPATH "$ORIGIN/../..")
endif()
zav_install_deliverable(plugins GADREL DIAGREL Cartolo Tivanel)
# The session plug-ins, each in its own folder.
foreach(plugin Scenor Typhor Trafolen Vigilor Journex)
  zav_install_deliverable(PLUGINS/${plugin} ${plugin})
endforeach()
# The analytics portal loads the analytics element from its own folder; the portal's link to it
# finds that copy first, so the process maps the library once.
if(TARGET Brivant AND TARGET Tivanel)
  zav_install_deliverable(PLUGINS/Brivant Brivant)
  install(TARGETS Tivanel LIBRARY DESTINATION ${ZAV_INSTALL_DIR}/PLUGINS/Brivant COMPONENT workstation)
endif()
# The print manager's formatting-objects worker, its formatter classes and its image folder.
if(TARGET Setterly)
  zav_install_deliverable(PLUGINS/Typhor Setterly)
  install(FILES ${ZAV_PROGRAM_DIR}/PLUGINS/Typhor/FOPLIBS/setterly.jar
    DESTINATION ${ZAV_INSTALL_DIR}/PLUGINS/Typhor/FOPLIBS COMPONENT workstation)
  add_dependencies(marvolt_installation setterlyjar)
  file(MAKE_DIRECTORY ${ZAV_PROGRAM_DIR}/PLUGINS/Typhor/images)
  install(DIRECTORY DESTINATION ${ZAV_INSTALL_DIR}/PLUGINS/Typhor/images COMPONENT workstation)
endif()

# Files of the program folder: icons, the dynamic-display template, the object catalogue of the
# session, the plug-in catalogue and the language files.
install(FILES ${ZAV_PROGRAM_DIR}/zavicons.bin ${ZAV_PROGRAM_DIR}/templateDynDSP.xml
  ${ZAV_PROGRAM_DIR}/objects.xml ${ZAV_PROGRAM_DIR}/ZAVPLUGIN_CFG.xml
  DESTINATION ${ZAV_INSTALL_DIR} COMPONENT workstation)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/LANG/ DESTINATION ${ZAV_INSTALL_DIR}/LANG COMPONENT workstation
  FILES_MATCHING PATTERN "*.xml")
configure_file(${PROJECT_SOURCE_DIR}/cmake/parameter_config.xml.in
  ${CMAKE_BINARY_DIR}/install/parameter_config.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/install/parameter_config.xml
  DESTINATION ${ZAV_INSTALL_DIR} COMPONENT workstation)

# The Debian package.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "zavira-workstation")
set(CPACK_PACKAGE_VENDOR "Zavira")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Warehouse workstation: start centre, plug-in loader and plug-ins")
set(CPACK_PACKAGE_DESCRIPTION
  "The workstation side of a warehouse-management system: the start centre Marvolt with its profiles, the plug-in loader, the GUI session, the print manager, transport control, system monitor, log viewer and analytics portal, and the object plug-ins of host screens.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/opt/zavira")
set(CPACK_PACKAGE_CONTACT "Zavira workstation maintainers <workstation@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "misc")
# The libraries the programs link, found by dpkg-shlibdeps; besides them the Java runtime and FOP
# that the formatting-objects worker loads at run time, and the shell the start centre uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
  "${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/opt/zavira/${ZAV_INSTALL_DIR}")
# (The XML parser libexpat1 comes with the shared library's links, as dpkg-shlibdeps finds them;
# it is named here too, since no document is read without it.)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libexpat1, default-jre-headless | java11-runtime-headless, libfop-java, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt5-style-plugins, cups-daemon")
# The package owns its installation folder and what lies below, not the folders above it: a
# script after CPack takes their entries out of the data archive (uncompressed here) and compresses
# it with zstd (as small as xz within a few seconds, which CI's package check needs).
set(CPACK_DEBIAN_COMPRESSION_TYPE "none")
find_program(ZAV_ZSTD zstd)
set(CPACK_ZAV_AR "${CMAKE_AR}")
set(CPACK_ZAV_ZSTD "${ZAV_ZSTD}")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/ZavDebOwnFolders.cmake")
get_filename_component(ZAV_PACKAGE_PARENT "${CPACK_PACKAGING_INSTALL_PREFIX}" DIRECTORY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian-preinst.in ${CMAKE_BINARY_DIR}/package-control/preinst
  @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/package-control/preinst")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
