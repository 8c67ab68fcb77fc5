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
