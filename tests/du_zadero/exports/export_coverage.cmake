# Every du_zadero_ function the built library exports must be called by a
# row of the bad-input tables: an export added without one fails here, so
# no entry escapes the destroyed-handle, null-pointer and size checks.
# Run as: cmake -DNM=<nm> -DLIBRARY=<libdu_zadero.so> -DTABLES=<a|b> -P this
foreach(var NM LIBRARY TABLES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "export coverage: ${var} not given")
  endif()
endforeach()

execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE nm_result)
if(NOT nm_result EQUAL 0)
  message(FATAL_ERROR "export coverage: ${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[ \t][TW][ \t]+du_zadero_[A-Za-z0-9_]+" exported "${symbols}")

string(REPLACE "|" ";" tables "${TABLES}")
set(tables_text "")
foreach(table IN LISTS tables)
  file(READ "${table}" text)
  string(APPEND tables_text "${text}")
endforeach()

set(missing "")
set(count 0)
foreach(entry IN LISTS exported)
  string(REGEX REPLACE "^.*[ \t]" "" name "${entry}")
  math(EXPR count "${count} + 1")
  # A call, not a mention in a comment: the name followed by its argument list.
  string(REGEX MATCH "[^A-Za-z0-9_]${name}[ \t\r\n]*\\(" found "${tables_text}")
  if(found STREQUAL "")
    list(APPEND missing "${name}")
  endif()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "export coverage: no du_zadero_ export found in ${LIBRARY}")
endif()
if(missing)
  list(JOIN missing "\n  " listed)
  message(FATAL_ERROR "export coverage: exports without a bad-input row:\n  ${listed}")
endif()
message(STATUS "export coverage: all ${count} exports have a bad-input row")
