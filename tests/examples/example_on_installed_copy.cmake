# cmake -P with BUILD_DIR, WORK_DIR, SOURCE_DIR, GENERATOR, C_COMPILER,
# BUILD_TYPE and PHOTO: installs the build into WORK_DIR/prefix, builds the
# example against it in WORK_DIR/build and runs it on PHOTO. With
# PROJECT_DIR, LIBRARY, CXX_COMPILER, SANITIZE, TSAN and LIBRARY_ARCHITECTURE
# it does the same on a copy installed in a packager's folders
# (WORK_DIR/packaged).
file(REMOVE_RECURSE ${WORK_DIR})
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc})")
  endif()
endfunction()

# The example configured against the copy in <prefix>, built in <build> and
# run on the photograph: it must find the package, its headers, its library
# and its networks wherever the copy put them.
function(example_on prefix build)
  run("configuring the example on ${prefix}" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build}
      -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${C_COMPILER}
      -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
  run("building the example on ${prefix}" ${CMAKE_COMMAND} --build ${build})
  run("running the example on ${prefix}" ${build}/face_effect ${PHOTO} ${build}/face_effect.png)
  if(NOT EXISTS ${build}/face_effect.png)
    message(FATAL_ERROR "the example on ${prefix} wrote no picture")
  endif()
endfunction()

set(prefix ${WORK_DIR}/prefix)
run("installing the build" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB models ${prefix}/share/du_zadero/models/*.model)
if(NOT models)
  message(FATAL_ERROR "no converted networks under ${prefix}/share/du_zadero/models")
endif()
example_on(${prefix} ${WORK_DIR}/build)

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

if(NOT DEFINED PROJECT_DIR)
  return()
endif()
# A packager picks the folders when configuring (GNUInstallDirs): libraries
# in the multiarch folder (lib64 on a system without one: find_package looks
# in either), headers and networks in folders named after the major version.
# The layout changes nothing that is compiled, so the build's own library
# and networks go into a tree configured (not built) with those folders,
# and that tree installs them as a packager's build would.
set(layout ${WORK_DIR}/layout)
set(libdir lib64)
if(LIBRARY_ARCHITECTURE)
  set(libdir lib/${LIBRARY_ARCHITECTURE})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT_DIR} -B ${layout} -G ${GENERATOR}
                        -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_C_COMPILER=${C_COMPILER}
                        -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DDZ_SANITIZE=${SANITIZE}
                        -DDZ_TSAN=${TSAN} -DDZ_BUILD_TESTS=OFF -DDZ_BUILD_DEMOS=OFF
                        -DCMAKE_INSTALL_LIBDIR=${libdir}
                        -DCMAKE_INSTALL_INCLUDEDIR=include/du_zadero-8
                        -DCMAKE_INSTALL_DATADIR=share/du_zadero-8
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the packager's tree failed (${rc}):\n${errors}")
endif()
file(RELATIVE_PATH library_dir ${BUILD_DIR} ${LIBRARY})
get_filename_component(library_dir ${library_dir} DIRECTORY)
get_filename_component(library_name ${LIBRARY} NAME)
string(REGEX REPLACE "\\.so.*" ".so" library_name ${library_name})
file(GLOB library_files ${BUILD_DIR}/${library_dir}/${library_name}*)
file(COPY ${library_files} DESTINATION ${layout}/${library_dir})
file(COPY ${BUILD_DIR}/real_models/ DESTINATION ${layout}/real_models FILES_MATCHING PATTERN "*.model")
set(packaged ${WORK_DIR}/packaged)
run("installing the packager's tree" ${CMAKE_COMMAND} --install ${layout} --prefix ${packaged})
foreach(installed ${libdir}/${library_name} include/du_zadero-8/du_zadero/du_zadero_common.h
                  share/du_zadero-8/du_zadero/models/face_video.model)
  if(NOT EXISTS ${packaged}/${installed})
    message(FATAL_ERROR "the packager's tree installed no ${installed}")
  endif()
endforeach()
example_on(${packaged} ${WORK_DIR}/packaged_build)
