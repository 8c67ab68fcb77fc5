# Every function the built library exports must be declared by a public
# header (the host's plug-in entry, declared with the plug-in, excepted) and
# called by a row of the bad-input tables: an export added without one
# fails here, so no entry escapes the destroyed-handle, null-pointer and
# size checks, whatever its prefix, and nothing internal leaks out.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libdu_zadero.so> -DTABLES=<a|b>
#   -DHEADERS=<include dir> -DPLUGIN_ENTRY=<name> -P this
foreach(var NM LIBRARY TABLES HEADERS PLUGIN_ENTRY)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "export coverage: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "export coverage: ${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t][TW][ \t]+[A-Za-z_][A-Za-z0-9_]*" exported "${symbols}")

file(GLOB headers "${HEADERS}/*.h")
set(headers_text "")
foreach(header IN LISTS headers)
  file(READ "${header}" text)
  string(APPEND headers_text "${text}")
endforeach()

string(REPLACE "|" ";" tables "${TABLES}")
set(tables_text "")
foreach(table IN LISTS tables)
  file(READ "${table}" text)
  string(APPEND tables_text "${text}")
endforeach()

set(missing "")
set(undeclared "")
set(count 0)
foreach(entry IN LISTS exported)
  string(REGEX REPLACE "^.*[ \t]" "" name "${entry}")
  if(name STREQUAL PLUGIN_ENTRY)
    continue()
  endif()
  math(EXPR count "${count} + 1")
  # Declared: the name as a prototype's, followed by its parameter list.
  string(REGEX MATCH "[^A-Za-z0-9_]${name}[ \t\r\n]*\\(" declared "${headers_text}")
  if(declared STREQUAL "")
    list(APPEND undeclared "${name}")
  endif()
  # A call, not a mention in a comment: the name followed by its argument list.
  string(REGEX MATCH "[^A-Za-z0-9_]${name}[ \t\r\n]*\\(" found "${tables_text}")
  if(found STREQUAL "")
    list(APPEND missing "${name}")
  endif()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "export coverage: no export found in ${LIBRARY}")
endif()
if(undeclared)
  list(JOIN undeclared "\n  " listed)
  message(FATAL_ERROR "export coverage: exports no public header declares:\n  ${listed}")
endif()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "export coverage: exports without a bad-input row:\n  ${listed}")
endif()
message(STATUS "export coverage: all ${count} exports have a bad-input row")
