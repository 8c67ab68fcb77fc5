# Entry points for a newcomer:
#   make demo   set up, build in release mode, run the demo on its bundled sample
#   make test   set up, build the tests with clang, AddressSanitizer + UBSan
#               (a compiler warning in our code fails the build), run them
#   make bench  set up, build and run the benchmarks (our time / peer time)
#   make tsan   set up, build the tests with ThreadSanitizer, run them
#   make fuzz   set up, build every libFuzzer program with clang, run each
#               for FUZZ_TIME seconds (60) from its checked-in seeds, or
#               until FUZZ_RUNS executions when that is set
JOBS ?= $(shell nproc)
FUZZ_TIME ?= 60
FUZZ_FILTER ?= .
FUZZ_RUNS ?= 0
FUZZ_FORK ?= 1
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")

.PHONY: setup demo test bench tsan fuzz clean

setup:
	@bash scripts/setup-deps.sh

# Each demo writes its PNG files into build/release/demo_out/.
DEMOS := du_zadero_demo \
  du_zadero_face_points_demo \
  du_zadero_makeup_demo \
  du_zadero_sticker_demo \
  du_zadero_beautify_face_demo \
  du_zadero_effect_demo \
  du_zadero_mask_effects_demo \
  du_zadero_host_plugin_demo \
  du_zadero_face_effects_demo \
  du_zadero_cube_demo \
  du_zadero_face_track_demo \
  du_zadero_cube_shadow_demo \
  du_zadero_sticker3d_demo \
  du_zadero_filter_demo \
  du_zadero_hand_demo

# The face demos place everything from the face they find: they run once
# more on a second portrait (dlib's mother and daughter, which the face tests
# read too), checking their effects sit on the face found, and on a cat,
# where they must say that they find no face and exit with 1. The first demo
# takes any picture: it runs once more on one a pixel wide. The face-track
# demo runs again on the photograph as a camera held on its side stores it
# (turned a quarter anticlockwise, its Exif orientation saying to turn it
# back): it must find the face upright, and so must the host plug-in demo,
# whose filter draws only frames with a face and passes the cat's through
# (the demo must say so and exit with 1). The cat runs into a folder holding
# those demos' pictures of the photograph: none may be left there, since it
# would pass for the cat's result.
# Each demo on the networks takes its models folder as the third argument:
# given one that holds none (the demos' own data folder), each must say which
# package it misses and exit with 1.
# The host plug-in demo writes its sepia style into the temporary folder
# ($TMPDIR, else /tmp): on a picture that does not exist it must exit with 1
# and leave no style file there, and with a temporary folder that does not
# exist it must say so, exit with 1 and write no picture.
MODELS_DEMOS := $(filter-out du_zadero_demo du_zadero_filter_demo du_zadero_cube_demo du_zadero_cube_shadow_demo,$(DEMOS))
SIDEWAYS_DEMOS := du_zadero_face_track_demo du_zadero_host_plugin_demo
NO_FACE_DEMOS := du_zadero_face_effects_demo du_zadero_host_plugin_demo
SECOND_PORTRAIT := /usr/share/doc/libdlib19.1/examples/faces/2008_001009.jpg
SECOND_PORTRAIT_DEMOS := du_zadero_face_track_demo du_zadero_face_effects_demo du_zadero_effect_demo \
  du_zadero_makeup_demo du_zadero_host_plugin_demo
# The hand demo on a photograph of one's own: dlib's of a couple, his one hand
# on her shoulder and the other at his side.
HAND_PICTURE := /usr/share/doc/libdlib19.1/examples/faces/2009_004587.jpg

demo: setup
	cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DDZ_BUILD_TESTS=OFF
	cmake --build build/release --target $(DEMOS) -j $(JOBS)
	@for d in $(DEMOS); do echo "== $$d"; ./build/release/tools/demo/$$d || exit 1; done
	@for d in $(SECOND_PORTRAIT_DEMOS); do echo "== $$d on $(SECOND_PORTRAIT)"; \
	  ./build/release/tools/demo/$$d build/release/demo_out/second_portrait $(SECOND_PORTRAIT) || exit 1; done
	@echo "== du_zadero_hand_demo on $(HAND_PICTURE)"
	@./build/release/tools/demo/du_zadero_hand_demo build/release/demo_out/hand_picture $(HAND_PICTURE)
	@echo "== du_zadero_demo on a picture of one column of three pixels"
	@./build/release/tools/demo/du_zadero_demo build/release/demo_out/one_column tools/demo/data/one_column.png
	@for d in $(SIDEWAYS_DEMOS); do echo "== $$d on tools/demo/data/astronaut_sideways.jpg (Exif orientation 6)"; \
	  ./build/release/tools/demo/$$d build/release/demo_out/sideways tools/demo/data/astronaut_sideways.jpg || exit 1; done
	@mkdir -p build/release/demo_out/no_face && cp build/release/demo_out/face_effects_*.png \
	  build/release/demo_out/host_plugin_sepia.png build/release/demo_out/no_face/
	@for d in $(NO_FACE_DEMOS); do echo "== $$d on a cat: it must say that it finds no face"; \
	  ./build/release/tools/demo/$$d build/release/demo_out/no_face tests/data/chelsea.png; \
	  test $$? -eq 1 || exit 1; done
	@if ls build/release/demo_out/no_face/*.png >/dev/null 2>&1; then \
	  echo "a demo that found no face left an earlier run's picture in build/release/demo_out/no_face"; \
	  exit 1; fi
	@for d in $(MODELS_DEMOS); do echo "== $$d with a models folder that holds none: it must say so"; \
	  ./build/release/tools/demo/$$d build/release/demo_out/no_models tools/demo/data/astronaut.png tools/demo/data; \
	  test $$? -eq 1 || exit 1; done
	@echo "== du_zadero_host_plugin_demo on a picture that does not exist: no style file left behind"
	@rm -rf build/release/demo_out/style_tmp && mkdir -p build/release/demo_out/style_tmp
	@TMPDIR=$(CURDIR)/build/release/demo_out/style_tmp ./build/release/tools/demo/du_zadero_host_plugin_demo \
	  build/release/demo_out/no_picture no_such_picture.png; test $$? -eq 1 || exit 1; \
	  if [ -n "$$(ls -A build/release/demo_out/style_tmp)" ]; then \
	    echo "the host plug-in demo left its style file in its temporary folder"; exit 1; fi
	@echo "== du_zadero_host_plugin_demo with a temporary folder that does not exist: it must say so"
	@TMPDIR=$(CURDIR)/build/release/demo_out/no_such_folder ./build/release/tools/demo/du_zadero_host_plugin_demo \
	  build/release/demo_out/no_tmp; test $$? -eq 1 || exit 1; \
	  if [ -e build/release/demo_out/no_tmp/host_plugin_sepia.png ]; then \
	    echo "the host plug-in demo wrote a picture without its style"; exit 1; fi

test: setup
	cmake -S . -B build/asan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_SANITIZE=ON \
	  -DDZ_BUILD_DEMOS=OFF -DDZ_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 1500

# The instrumented builds compile at -O0 but for the engine and image kernels
# (see cmake/DzBuild.cmake).
tsan: setup
	cmake -S . -B build/tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDZ_TSAN=ON \
	  -DDZ_BUILD_DEMOS=OFF
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && ctest --output-on-failure -j $(JOBS) --timeout 3000

# One program longer, e.g.: make fuzz FUZZ_FILTER=fuzz_mvr_prototxt FUZZ_TIME=3600
# Every program to 10^5 executions: make fuzz FUZZ_RUNS=100000 FUZZ_TIME=3600
# (FUZZ_FORK=3: three processes per program, their executions summed)
fuzz: setup
	cmake -S . -B build/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDZ_SANITIZE=ON -DDZ_BUILD_FUZZ=ON
	cmake --build build/fuzz --target dz_fuzz_targets -j $(JOBS)
	bash scripts/run-fuzzers.sh build/fuzz/fuzz_targets.txt $(FUZZ_TIME) $(JOBS) '$(FUZZ_FILTER)' \
	  $(FUZZ_RUNS) $(FUZZ_FORK)

bench: setup
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DDZ_BUILD_TESTS=OFF -DDZ_BUILD_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@# Each runs in its own build folder: the pictures some write stay there.
	@# Found at any depth (sdk_hand/wrist_track/ holds one a level further down).
	@for b in $$(find build/bench/bench -name CMakeFiles -prune -o -type f -executable -name 'bench_*' -print | sort); do \
	  echo "== $$b"; (cd $$(dirname $$b) && ./$$(basename $$b) --benchmark_min_time=0.2) || exit 1; done

clean:
	rm -rf build
