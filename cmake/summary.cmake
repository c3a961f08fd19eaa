# What this configuration builds and what it leaves out, and why: CMake's
# feature summary at the end of the configure step. The parts are features
# (built, or left out with the reason); the optional packages are listed
# with what each is for and the Debian package that gives it.
include(FeatureSummary)

# Names a part that is built.
function(summary_builds part)
  add_feature_info("${part}" ON "")
endfunction()

# Names a part that is left out, and why.
function(summary_leaves_out part reason)
  add_feature_info("${part}" OFF "${reason}")
endfunction()

# A target for a part that is left out: asked for, it fails with the reason.
function(left_out_target target part reason)
  add_custom_target(${target} COMMAND ${CMAKE_COMMAND} -E echo "${part} left out: ${reason}"
                    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endfunction()

# Tells what an optional package is for, and which Debian package gives it.
function(summary_package package debian purpose)
  set_package_properties(${package} PROPERTIES TYPE OPTIONAL PURPOSE "${purpose} (Debian: ${debian})")
endfunction()

function(print_summary)
  message(STATUS "${PROJECT_NAME} ${PROJECT_VERSION}")
  feature_summary(WHAT PACKAGES_FOUND PACKAGES_NOT_FOUND ENABLED_FEATURES DISABLED_FEATURES)
endfunction()
