# Checks the cached open face models and converts them: cmake -P with CACHE,
# OUT, DATA and CONVERTER set. A missing or damaged cache is not a build
# failure: it leaves OUT/ERROR.txt, which the tests needing the packages
# report as their failure.
set(names blazeface-front.json blazeface-front.bin facemesh.json facemesh.bin)
set(hashes
  050937ba1fd6e6a368c55333cab6ada95c44ee26ac654c1ffb5ea40be556150f
  3a358946b1b8f13fc0bbba54e20a57475b73efbe1500579b00cffec026a10236
  b60ca26f404724f43bd2b1575761d8265180e1f053cc0731caa68462927309e7
  3826da640b0a3021161605369ee6af293f75d518040355b960ec71a3390c1c0b)
file(MAKE_DIRECTORY ${OUT})
set(problem "")
foreach(name expected IN ZIP_LISTS names hashes)
  if(NOT EXISTS ${CACHE}/${name})
    set(problem "${CACHE}/${name} is missing")
    break()
  endif()
  file(SHA256 ${CACHE}/${name} actual)
  if(NOT actual STREQUAL expected)
    set(problem "${CACHE}/${name} is damaged (SHA-256 ${actual}, expected ${expected})")
    break()
  endif()
endforeach()
if(problem)
  file(WRITE ${OUT}/ERROR.txt "${problem}: run scripts/setup-deps.sh to fetch the open face models\n")
  message(WARNING "open face models not converted: ${problem}; run scripts/setup-deps.sh")
  return()
endif()
execute_process(COMMAND ${CONVERTER} convert ${CACHE} ${DATA} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dz_model_convert failed (${rc})")
endif()
file(REMOVE ${OUT}/ERROR.txt)
