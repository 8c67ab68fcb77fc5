# cmake -P with BUILD_DIR, WORK_DIR, SOURCE_DIR, GENERATOR, C_COMPILER,
# BUILD_TYPE and PHOTO: installs the build into WORK_DIR/prefix, builds the
# example against it in WORK_DIR/build and runs it on PHOTO.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})")
  endif()
endfunction()
run("installing the build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB models ${prefix}/share/du_zadero/models/*.model)
if(NOT models)
  message(FATAL_ERROR "no converted networks under ${prefix}/share/du_zadero/models")
endif()
run("configuring the example" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
run("building the example" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run("running the example" ${WORK_DIR}/build/face_effect ${PHOTO} ${WORK_DIR}/face_effect.png)
if(NOT EXISTS ${WORK_DIR}/face_effect.png)
  message(FATAL_ERROR "the example wrote no picture")
endif()
# A write cut short (by the file size limit here, as by a full disk): the
# example says so, exits with 1 and leaves no truncated picture that would
# pass for its result.
set(cut ${WORK_DIR}/cut_short.png)
execute_process(COMMAND sh -c "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$1\" \"$2\""
                        ${WORK_DIR}/build/face_effect ${PHOTO} ${cut}
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT rc EQUAL 1 OR NOT errors MATCHES "cannot write" OR errors MATCHES "Sanitizer|runtime error" OR EXISTS ${cut})
  message(FATAL_ERROR "the example, its write cut short, exited with ${rc} and left the picture: "
                      "want 1, a message and no file; it wrote:\n${errors}")
endif()
