# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS).
#
# CPack's DEB generator gives a package a postinst and a postrm that call
# ldconfig as soon as it holds a shared library in /usr/lib or one folder below
# it. The package's only library is the night colour library in the program's
# private folder /usr/lib/zelmarfocus, which the program loads by its full path:
# the linker's cache never needs it. A postrm is worse than useless, as dpkg
# keeps the record of a removed package that has one ("rc" in dpkg -l) until
# it is purged. So the two scripts come out again, and only these two: a
# package with scripts of any other content stops the build.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  set(changed FALSE)
  foreach(script_and_action postinst:configure postrm:remove)
    string(REPLACE ":" ";" script_and_action "${script_and_action}")
    list(GET script_and_action 0 script)
    list(GET script_and_action 1 action)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(READ "${path}" text)
    string(REGEX REPLACE "\n+" "\n" text "${text}")
    set(ldconfig_only "#!/bin/sh\nset -e\nif [ \"$1\" = \"${action}\" ]; then\n\tldconfig\nfi\n")
    if(NOT text STREQUAL ldconfig_only)
      message(FATAL_ERROR "${package}: its ${script} does more than call ldconfig:\n${text}")
    endif()
    file(REMOVE "${path}")
    set(changed TRUE)
  endforeach()
  if(changed)
    file(REMOVE "${package}")
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
