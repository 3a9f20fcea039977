# A thin front over CMake.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo install bench fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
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
