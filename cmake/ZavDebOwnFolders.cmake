# Run by CPack after it has made the Debian package. CPack's data archive names every folder above
# the installation folder as well (./opt/); dpkg would then count /opt as the package's own
# and remove it together with the package when nothing else is left in it. The folders above the
# installation folder belong to the system (base-files makes /opt on every Debian machine), so the
# archive is written anew without their entries, compressed with zstd.
if(NOT CPACK_ZAV_ZSTD OR NOT CPACK_ZAV_AR)
  message(FATAL_ERROR "zstd or ar not found at configure (scripts/install-deps.sh installs them)")
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${deb}.parts")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND "${CPACK_ZAV_AR}" x "${deb}" WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  file(GLOB control RELATIVE "${work}" "${work}/control.tar*")
  if(NOT rc EQUAL 0 OR NOT EXISTS "${work}/data.tar" OR NOT control)
    message(FATAL_ERROR "${deb}: cannot take the package apart (${rc}): ${err}")
  endif()

  # /opt/zavira -> ./opt/
  set(parents)
  string(REGEX REPLACE "^/+|/+$" "" prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
  string(REPLACE "/" ";" steps "${prefix}")
  list(POP_BACK steps)
  set(path ".")
  foreach(step IN LISTS steps)
    set(path "${path}/${step}")
    list(APPEND parents "${path}/")
  endforeach()
  # The archive is written anew from CPack's staging folder with CPack's entries in CPack's order,
  # less those folders (tar --delete is not safe on archives of this size).
  set(leaveOut)
  foreach(parent IN LISTS parents)
    list(APPEND leaveOut -e "${parent}")
  endforeach()
  execute_process(COMMAND tar -tf "${CPACK_TEMPORARY_DIRECTORY}/data.tar"
    COMMAND grep -vxF ${leaveOut}
    OUTPUT_FILE "${work}/names" RESULTS_VARIABLE rcs ERROR_VARIABLE err)
  if(NOT rcs STREQUAL "0;0")
    message(FATAL_ERROR "${deb}: cannot read CPack's data archive (${rcs}): ${err}")
  endif()
  file(REMOVE "${work}/data.tar")
  execute_process(COMMAND tar -C "${CPACK_TEMPORARY_DIRECTORY}" --no-recursion --format=gnu
      --owner=root:0 --group=root:0 -cf "${work}/data.tar" -T "${work}/names"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${deb}: cannot write the data archive without ${parents} (${rc}): ${err}")
  endif()
  file(REMOVE "${work}/names")
  execute_process(COMMAND "${CPACK_ZAV_ZSTD}" -q -T0 --rm data.tar WORKING_DIRECTORY "${work}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${deb}: cannot compress the data (${rc}): ${err}")
  endif()
  file(REMOVE "${deb}")
  # dpkg wants the members in this order.
  execute_process(COMMAND "${CPACK_ZAV_AR}" rcS "${deb}" debian-binary ${control} data.tar.zst
    WORKING_DIRECTORY "${work}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${deb}: cannot put the package together (${rc}): ${err}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
