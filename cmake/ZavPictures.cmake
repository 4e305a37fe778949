# Pictures drawn at build time (tools/picturesgen) and compiled into a target as resources under
# ":/IMAGES/", where the image lookup finds them unless a file of the same name overrides them.
#
#   zav_add_pictures(<target> <set>)
#
# Sets: "diagrel", "vigilor", "widgets"; "functionicons" is the sample of the function-key pictures a host
# delivers beside a plug-in (target functionicons_sample writes it as functionicons.bin).

function(zav_picturesgen)
  if(NOT TARGET zavpicturesgen)
    add_executable(zavpicturesgen ${PROJECT_SOURCE_DIR}/tools/picturesgen/zavpicturesgen.cpp)
    target_link_libraries(zavpicturesgen PRIVATE Qt5::Gui)
    zav_warnings(zavpicturesgen)
  endif()
endfunction()

function(zav_add_pictures target set)
  zav_picturesgen()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/pictures_${set})
  set(source ${folder}/qrc_pictures_${set}.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND zavpicturesgen ${set} ${folder}
    COMMAND Qt5::rcc --name pictures_${set} ${folder}/pictures.qrc -o ${source}
    DEPENDS zavpicturesgen
    COMMENT "Drawing the pictures of ${set}"
    VERBATIM)
  set_source_files_properties(${source} PROPERTIES GENERATED ON SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
  target_sources(${target} PRIVATE ${source})
endfunction()
