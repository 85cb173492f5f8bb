# make test   installs what is missing, builds, runs the C++ and the Python tests
# make check-leaks  the modules built for the debug interpreter in $(DBG_BUILD), every public
#             function called many times: no reference may be kept (part of `make test`
#             unless LEAKS=0)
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
LEAKS   ?= 1
JOBS    ?= $(shell nproc)
STAMP   := $(BUILD)/.deps-ok

export SDL_VIDEODRIVER := dummy
export SDL_AUDIODRIVER := dummy
export PYTHONDONTWRITEBYTECODE := 1

.PHONY: test build deps bench clean check-leaks

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	PYTHONPATH=$(CURDIR)/$(BUILD)/modules:$(CURDIR)/standin QB_BUILD_DIR=$(CURDIR)/$(BUILD) \
	  $(PY) -m pytest -q -p no:cacheprovider $(TESTS) $(PYTEST_ARGS)
ifeq ($(LEAKS),1)
	$(MAKE) --no-print-directory check-leaks
endif

check-leaks: deps
	cmake -S . -B $(DBG_BUILD) -DPython3_EXECUTABLE=$(PY_DBG) "-DQB_MODULES=$(MODULES)" >/dev/null
	cmake --build $(DBG_BUILD) -j $(JOBS) --target qb_modules
	QB_BUILD_DIR=$(CURDIR)/$(DBG_BUILD) $(PY_DBG) tests/leaks/check_leaks.py

deps: $(STAMP)

$(STAMP): tools/install-deps.sh
	tools/install-deps.sh
	mkdir -p $(BUILD) && touch $(STAMP)

build: deps
	cmake -S . -B $(BUILD) -DPython3_EXECUTABLE=$(PY) "-DQB_MODULES=$(MODULES)" >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

bench: build
	PYTHONPATH=$(CURDIR)/$(BUILD)/modules:$(CURDIR)/standin QB_BUILD_DIR=$(CURDIR)/$(BUILD) \
	  $(PY) bench/run.py

clean:
	rm -rf $(BUILD) $(DBG_BUILD)

# make demo   installs what is missing, builds, prepares the sample library once
#             under $(DEMO) and starts the reader on it: in a window when there is a
#             display, else as a scripted tour that writes screenshots
DEMO ?= $(BUILD)/demo

.PHONY: demo
demo: build
	env -u SDL_VIDEODRIVER PYTHONPATH=$(CURDIR)/$(BUILD)/modules:$(CURDIR)/standin \
	  $(PY) -m hostapp --root $(DEMO) --prepare $(DEMO_ARGS)
