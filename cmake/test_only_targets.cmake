# Without tests nothing needs the simulated backend or the helper built on
# it, so such a build (a package's) leaves them out.
if(NOT BUILD_TESTING)
  set_target_properties(talvenor_platform_sim talvenor-helper-sim PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
