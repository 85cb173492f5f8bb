# make test   installs what is missing, builds, runs the C++ and the Python tests (the
#             edit-test loop: about a minute on a fresh clone once the packages are there)
# make ci     make test, then every thorough check: the leak check, the sanitizer and public-API runs,
#             the replay of the committed fuzz inputs and the aarch64 C++ tests
#             (what .ci/run runs)
# make check-leaks  the modules built for the debug interpreter in $(DBG_BUILD), every public
#             function called many times: no reference may be kept
# make check-sanitize  the same tests on modules built with ASan and UBSan (build-asan/)
# make check-public-api  the Python tests on modules that take only the public C API (build-public/)
# make fuzz    runs each libFuzzer target for FUZZ_TIME seconds (build-fuzz/)
# make test-aarch64  cross-builds for aarch64 and runs the C++ and the Python tests
#             under qemu-aarch64 on Debian's arm64 interpreter (see the aarch64 part below)
# make bench  builds and prints the benchmark figures (not part of the tests)
# make demo   the reader on a sample library (see the demo target below)
BUILD   ?= build
MODULES ?= fonts;reader;comic;input;dialogs
TESTS   ?= tests/python
PYTEST_ARGS ?=
PY      := /usr/bin/python3
# The debug interpreter has its own ABI: its modules are built in a folder of their own.
PY_DBG  := /usr/bin/python3.11-dbg
DBG_BUILD ?= build-dbg
JOBS    ?= $(shell nproc)
STAMP   := $(BUILD)/.deps-ok

export SDL_VIDEODRIVER := dummy
export SDL_AUDIODRIVER := dummy
export PYTHONDONTWRITEBYTECODE := 1

.PHONY: test ci build deps bench clean check-leaks check-sanitize check-public-api fuzz fuzz-build fuzz-replay

# $(call configure_build,DIR,OPTIONS): the modules and tests configured in DIR with the
# CMake OPTIONS, then built.
define configure_build
	cmake -S . -B $(1) -DPython3_EXECUTABLE=$(PY) "-DQB_MODULES=$(MODULES)" $(2) >/dev/null
	cmake --build $(1) -j $(JOBS)
endef
# $(call pytest_in,DIR): the Python tests on the modules built in DIR.
pytest_in = PYTHONPATH=$(CURDIR)/$(1)/modules:$(CURDIR)/standin QB_BUILD_DIR=$(CURDIR)/$(1) \
  $(PY) -m pytest -q -p no:cacheprovider $(TESTS) $(PYTEST_ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(call pytest_in,$(BUILD))

ci: test
	$(MAKE) --no-print-directory check-leaks
	$(MAKE) --no-print-directory check-sanitize
	$(MAKE) --no-print-directory check-public-api
	$(MAKE) --no-print-directory fuzz-replay
	$(MAKE) --no-print-directory test-aarch64-cpp

check-leaks: deps
	cmake -S . -B $(DBG_BUILD) -DPython3_EXECUTABLE=$(PY_DBG) "-DQB_MODULES=$(MODULES)" >/dev/null
	cmake --build $(DBG_BUILD) -j $(JOBS) --target qb_modules
	QB_BUILD_DIR=$(CURDIR)/$(DBG_BUILD) $(PY_DBG) tests/leaks/check_leaks.py

deps: $(STAMP)

$(STAMP): tools/install-deps.sh
	tools/install-deps.sh
	mkdir -p $(BUILD) && touch $(STAMP)

build: deps
	$(call configure_build,$(BUILD))

bench: build
	PYTHONPATH=$(CURDIR)/$(BUILD)/modules:$(CURDIR)/standin QB_BUILD_DIR=$(CURDIR)/$(BUILD) \
	  $(PY) bench/run.py
	$(BUILD)/reader/reader_word_count_bench

# The interpreter is not built with the sanitizers, so their runtimes are preloaded:
# libasan first, and libstdc++ beside it so that the first C++ exception finds the real
# __cxa_throw. The interpreter's own allocations go through malloc, where ASan sees
# them; leaks are not looked for (the interpreter keeps much until exit).
ASAN_BUILD ?= build-asan
SAN_PRELOAD = $(shell g++ -print-file-name=libasan.so) $(shell g++ -print-file-name=libstdc++.so)
SAN_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

check-sanitize: deps
	$(call configure_build,$(ASAN_BUILD),-DQB_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1")
	cd $(ASAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)
	$(SAN_ENV) LD_PRELOAD="$(SAN_PRELOAD)" PYTHONMALLOC=malloc $(call pytest_in,$(ASAN_BUILD))

# The glue without the runtime's internals: every band's public call, built and tested.
PUB_BUILD ?= build-public

check-public-api: deps
	$(call configure_build,$(PUB_BUILD),-DQB_PUBLIC_API=ON)
	$(call pytest_in,$(PUB_BUILD))

FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS := font_names cache_records line_breaker page_bounds comic_geometry

fuzz-build: deps
	cmake -S tests/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	tools/fuzz.sh run $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

fuzz-replay: fuzz-build
	tools/fuzz.sh replay $(FUZZ_BUILD) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(DBG_BUILD) $(ASAN_BUILD) $(PUB_BUILD) $(FUZZ_BUILD)

# make demo   installs what is missing, builds, prepares the sample library once
#             under $(DEMO) and starts the reader on it: in a window when there is a
#             display, else as a scripted tour that writes screenshots
DEMO ?= $(BUILD)/demo

.PHONY: demo
demo: build
	env -u SDL_VIDEODRIVER PYTHONPATH=$(CURDIR)/$(BUILD)/modules:$(CURDIR)/standin \
	  $(PY) -m hostapp --root $(DEMO) --prepare $(DEMO_ARGS)

# aarch64, the target: the same modules and tests cross-built with cmake/aarch64-toolchain.cmake
# against a root of Debian's arm64 packages in $(A64_ROOT), and run under qemu-aarch64.
#   make test-aarch64-cpp  the cross build and the C++ unit tests (part of `make ci`)
#   make test-aarch64      that, then the Python tests on the arm64 interpreter
#   make bench-aarch64     the native benchmark programs under emulation
A64      ?= $(BUILD)/aarch64
A64_ROOT ?= $(BUILD)/aarch64-sysroot
A64_PY   := $(abspath $(A64_ROOT))/usr/bin/qb-python3
A64_PYJOBS ?= 8

.PHONY: sysroot-aarch64 build-aarch64 test-aarch64-cpp test-aarch64 bench-aarch64

sysroot-aarch64:
	tools/aarch64-sysroot.sh $(A64_ROOT)

build-aarch64: sysroot-aarch64
	cmake -S . -B $(A64) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-toolchain.cmake \
	  -DQB_SYSROOT=$(abspath $(A64_ROOT)) -DPython3_EXECUTABLE=$(A64_PY) "-DQB_MODULES=$(MODULES)" >/dev/null
	cmake --build $(A64) -j $(JOBS)

test-aarch64-cpp: build-aarch64
	cd $(A64) && ctest --output-on-failure -j $(JOBS)

test-aarch64: test-aarch64-cpp
	PYTHONPATH=$(CURDIR)/$(A64)/modules:$(CURDIR)/standin QB_BUILD_DIR=$(CURDIR)/$(A64) \
	  $(A64_PY) -m pytest -q -p no:cacheprovider -n $(A64_PYJOBS) $(TESTS) $(PYTEST_ARGS)

bench-aarch64: build-aarch64
	qemu-aarch64 -L $(A64_ROOT) $(A64)/reader/reader_word_count_bench
