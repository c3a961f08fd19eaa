# What this configuration builds and what it leaves out, gathered while the
# folders are configured and told in one summary at the end.

# Names a part that is built.
function(summary_builds part)
  set_property(GLOBAL APPEND PROPERTY SUMMARY_BUILDS "${part}")
endfunction()

# Names a part that is left out, and why.
function(summary_leaves_out part reason)
  set_property(GLOBAL APPEND PROPERTY SUMMARY_LEAVES_OUT "${part}: ${reason}")
endfunction()

function(print_summary)
  get_property(builds GLOBAL PROPERTY SUMMARY_BUILDS)
  get_property(left_out GLOBAL PROPERTY SUMMARY_LEAVES_OUT)
  list(JOIN builds ", " built)
  set(text "${PROJECT_NAME} ${PROJECT_VERSION} builds: ${built}\n")
  if(left_out)
    string(APPEND text "and leaves out:\n")
    foreach(line IN LISTS left_out)
      string(APPEND text "  ${line}\n")
    endforeach()
  else()
    string(APPEND text "and leaves nothing out.\n")
  endif()
  message(STATUS "${text}")
endfunction()
