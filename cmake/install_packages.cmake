# Install the Debian packages named where the build runs as root, updating
# the package lists once if that is what it takes; elsewhere do nothing, and
# what needs them is reported as missing or skipped.
function(temp_install_packages why)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    return()
  endif()
  string(JOIN " " packages ${ARGN})
  message(STATUS "installing ${packages} for ${why}")
  set(apt "apt-get -o DPkg::Lock::Timeout=120")
  execute_process(COMMAND sh -c "export DEBIAN_FRONTEND=noninteractive; ${apt} install -y -qq ${packages} >/dev/null 2>&1 || { ${apt} update -qq >/dev/null 2>&1 && ${apt} install -y -qq ${packages} >/dev/null 2>&1; }")
endfunction()
