# What `cmake --install` puts where, in two components a packager can take
# apart: "helper" (the helper, our plugins, its man page) and "host" (the
# talvenor-host tool and its man page).

install(TARGETS talvenor-helper RUNTIME DESTINATION ${TALVENOR_HELPER_DIR} COMPONENT helper)
install(TARGETS talvenor-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)

# talvenor_install_plugin(TARGET): a plugin the helper loads, installed
# beside it, where the helper looks for it.
function(talvenor_install_plugin target)
  install(TARGETS ${target} LIBRARY DESTINATION ${TALVENOR_HELPER_DIR} COMPONENT helper)
endfunction()
