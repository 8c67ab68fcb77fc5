# Checks cached open models and converts them: cmake -P with CACHE, OUT and
# CONVERTER set, and STEP "segment" (the default: the person segmentation
# model), "extra" (the full hand landmark model) or "analysis" (the face
# attribute and identity networks); runs
# after convert_models.cmake. A missing or damaged member is not a build
# failure: it is added to OUT/ERROR.txt, which the tests needing the package
# report as their failure.
if(NOT DEFINED STEP OR STEP STREQUAL "")
  set(STEP segment)
endif()
if(STEP STREQUAL "segment")
  set(names selfie.json selfie.bin)
  set(hashes
    8b7f5f95c0159a83a7240b1298a67012cfffd0396bfa653bdf452913610e9a88
    8f57aaa72dc068a50bd37c232d2e073e107912241e459002e1480876676f382a)
  set(packages figure_segment.model)
  set(what "open segmentation model")
elseif(STEP STREQUAL "extra")
  set(names handlandmark-full.json handlandmark-full.bin)
  set(hashes
    127cac529c6cd506d0e61261961c35e19635f4f2defa424a53aec8fb3cd28943
    da938c486ad6b69ae46cfba38fdd9d34542a1cd4bd0e009e1f45fe711f276108)
  set(packages hand_track_full.model)
  set(what "open full hand landmark model")
elseif(STEP STREQUAL "analysis")
  set(names faceres-deep.json faceres-deep.bin emotion.json emotion.bin)
  set(hashes
    a98d8d87d533afeb6064822d33c80d45c5eaca4a436cef11c9c2084fff0c0dfe
    b0ea2cc4805891a0f22dc57b06b57806b967831305c40818400fda40aec341f4
    56f7e557eb0c863a8b9ab04ac7ccba756e93bf2c27dce135ef0e8712b80b7ad2
    927ac8224f356ab1e68c2bcfbfa07b0c8567047d1bcf817388ba6e38214c4987)
  set(packages face_attribute.model face_verify.model)
  set(what "open face attribute and identity models")
else()
  message(FATAL_ERROR "unknown conversion step \"${STEP}\"")
endif()
set(stamp ${OUT}/${STEP}_inputs.stamp)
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
  file(REMOVE ${stamp})
  file(APPEND ${OUT}/ERROR.txt "${problem}: run scripts/setup-deps.sh to fetch the open models\n")
  message(WARNING "${what} not converted: ${problem}; run scripts/setup-deps.sh")
  return()
endif()
# Nothing to do when the converter and the members are those of the last
# conversion and its packages are there.
file(TIMESTAMP ${CONVERTER} converter_time "%s" UTC)
set(inputs "${CONVERTER} ${converter_time} ${hashes}")
set(outputs_present TRUE)
foreach(package IN LISTS packages)
  if(NOT EXISTS ${OUT}/${package})
    set(outputs_present FALSE)
  endif()
endforeach()
if(outputs_present AND EXISTS ${stamp})
  file(READ ${stamp} previous)
  if(previous STREQUAL inputs)
    return()
  endif()
endif()
execute_process(COMMAND ${CONVERTER} ${STEP} ${CACHE} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dz_model_convert ${STEP} failed (${rc})")
endif()
file(WRITE ${stamp} "${inputs}")
