# Writes Debian's machine-readable copyright file of the package from LICENSE.
#   cmake -DLICENSE=FILE -DOUTPUT=FILE -P debian_copyright.cmake
file(STRINGS ${LICENSE} lines)
set(copyright "")
set(body "")
set(started FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(copyright ${CMAKE_MATCH_1})
  elseif(NOT copyright STREQUAL "")
    # Debian's form: the licence indented by one blank, an empty line written " .".
    if(line STREQUAL "")
      if(started)
        set(body "${body} .\n")
      endif()
    else()
      set(started TRUE)
      set(body "${body} ${line}\n")
    endif()
  endif()
endforeach()
if(copyright STREQUAL "")
  message(FATAL_ERROR "${LICENSE} holds no copyright line")
endif()
file(WRITE ${OUTPUT}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Brevock\n"
     "Upstream-Contact: Brevock maintainers <brevock@example.org>\n\n"
     "Files: *\n"
     "Copyright: ${copyright}\n"
     "License: Expat\n\n"
     "License: Expat\n"
     "${body}")
