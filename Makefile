# A thin front over CMake.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Keeps the build output of the nested makes to the progress lines.
MAKEFLAGS += --no-print-directory

CTEST_ARGS ?=

.PHONY: all build test demo install bench fuzz clean dependencies configure

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# demo and test bring the missing Debian packages first, then configure again
# so that an existing build directory finds what was just installed.
dependencies:
	tools/install-dependencies.sh

configure: dependencies
	cmake -S . -B $(BUILD)

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS) || status=1; \
	  tools/left-out.sh $(BUILD) || status=1; exit $$status

demo: configure
	cmake --build $(BUILD) -j $(JOBS)
	examples/demo.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSEG2TAV_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSEG2TAV_FUZZ=ON -DSEG2TAV_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh seg2 $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh keywords $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh tav $${SECONDS_PER_TARGET:-300} $(JOBS)

clean:
	rm -rf $(BUILD)
