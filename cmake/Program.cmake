# How the program is built and installed; included where the program is.

# The program built with the deployment keys of another Info.json and
# another version (the update test's releases).
function(quodlin_program target info_json version)
  quodlin_info_source(${CMAKE_CURRENT_BINARY_DIR}/InfoData.cpp ${info_json} ${version})
  add_executable(${target} ${CMAKE_SOURCE_DIR}/src/App/QuodlinApp.cpp ${CMAKE_CURRENT_BINARY_DIR}/InfoData.cpp)
  target_link_libraries(${target} PRIVATE quodlin_app)
  # Each in a folder of its own, named as installed.
  set_target_properties(${target} PROPERTIES OUTPUT_NAME quodlin)
endfunction()

# What a folder's install puts under the prefix: the program as bin/quodlin,
# its menu entry naming it by its absolute path, the icon, and
# share/quodlin/release (the version and the update keys it was built with),
# which the install and release scripts read.
include(GNUInstallDirs)
function(quodlin_install_program target info_json version)
  file(READ ${info_json} info)
  set(release "version=${version}\n")
  foreach(key UpdateFeedURL UpdatePublicKey)
    string(JSON value ERROR_VARIABLE missing GET "${info}" ${key})
    if(missing)
      set(value "")
    endif()
    string(APPEND release "${key}=${value}\n")
  endforeach()
  set(written "")
  if(EXISTS ${CMAKE_CURRENT_BINARY_DIR}/release)
    file(READ ${CMAKE_CURRENT_BINARY_DIR}/release written)
  endif()
  if(NOT written STREQUAL release)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/release "${release}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/release DESTINATION ${CMAKE_INSTALL_DATADIR}/quodlin)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/quodlin.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
  install(CODE "
    set(QUODLIN_DESKTOP_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/quodlin.desktop\")
    set(QUODLIN_DESKTOP_FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/quodlin.desktop\")
    set(QUODLIN_DESKTOP_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quodlin\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/DesktopEntry.cmake\")")
endfunction()
