# Writes a menu entry: the template with its Exec line naming PROGRAM, an
# absolute path, quoted as the desktop entry format asks (the autostart entry
# is written the same way). Run as a script (cmake -DQUODLIN_DESKTOP_...=...
# -P) or included by an install rule.
#   QUODLIN_DESKTOP_TEMPLATE  the entry to start from
#   QUODLIN_DESKTOP_FILE      where to write it
#   QUODLIN_DESKTOP_PROGRAM   the program it starts
foreach(name TEMPLATE FILE PROGRAM)
  if(NOT QUODLIN_DESKTOP_${name})
    message(FATAL_ERROR "DesktopEntry.cmake needs QUODLIN_DESKTOP_${name}")
  endif()
endforeach()
if(NOT IS_ABSOLUTE "${QUODLIN_DESKTOP_PROGRAM}")
  message(FATAL_ERROR "The menu entry needs the program's absolute path, not ${QUODLIN_DESKTOP_PROGRAM}")
endif()
string(ASCII 1 first)
string(ASCII 31 last)
string(ASCII 127 delete)
if(QUODLIN_DESKTOP_PROGRAM MATCHES "[${first}-${last}${delete}]")
  message(FATAL_ERROR "The program's path holds a control character and cannot be written in a menu entry")
endif()

# Inside the quotes ", `, $ and \ take a backslash and % is doubled; the value's
# own escaping then doubles every backslash.
set(quoted "${QUODLIN_DESKTOP_PROGRAM}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
foreach(special "\"" "`" "$")
  string(REPLACE "${special}" "\\${special}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")

file(READ "${QUODLIN_DESKTOP_TEMPLATE}" entry)
# The path goes in literally, not as a regular expression's replacement.
string(REGEX REPLACE "(^|\n)Exec=[^\n]*" "\\1Exec=@QUODLIN_EXEC@" entry "${entry}")
string(REPLACE "@QUODLIN_EXEC@" "\"${quoted}\"" entry "${entry}")
message(STATUS "Installing: ${QUODLIN_DESKTOP_FILE}")
file(WRITE "${QUODLIN_DESKTOP_FILE}" "${entry}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${QUODLIN_DESKTOP_FILE}")
