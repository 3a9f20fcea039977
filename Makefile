# A thin front over CMake.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Keeps the build output of the nested makes to the progress lines.
MAKEFLAGS += --no-print-directory

CTEST_ARGS ?=

.PHONY: all build test tsan demo install bench fuzz clean dependencies configure windows windows-test windows-e2e package package-check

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

# WINDOWS=no leaves out the Windows build and its suites under Wine.
WINDOWS ?= auto
# The suites' temporary folders go in a folder of this run alone, made by
# tools/left-in-tmp.sh in the system's temporary directory (the tests that
# run a program as nobody need a path that user can reach, which a build
# folder in a private home is not); after the run it lists what they left
# there, removes it and fails the run when there was anything.
test: configure
	cmake --build $(BUILD) -j $(JOBS)
	@status=0; run_tmp=$$(tools/left-in-tmp.sh start $(BUILD)/tmp-before.txt) || exit 1; \
	  TMPDIR=$$run_tmp; export TMPDIR; \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS) || status=1; \
	  if [ "$(WINDOWS)" != no ] && command -v x86_64-w64-mingw32-g++-posix > /dev/null 2>&1; then \
	    $(MAKE) windows-test || status=1; \
	    $(MAKE) windows-e2e || status=1; \
	  fi; \
	  tools/left-in-tmp.sh check "$$run_tmp" $(BUILD)/tmp-before.txt || status=1; \
	  tools/left-out.sh $(BUILD) || status=1; exit $$status

# seg2sgy and its suite (tests/seg2sgy) under ThreadSanitizer: the plan
# pass's workers, the header thread, the writeback thread and the stop flag
# that a signal handler sets on any of them. A race fails the test whose
# program reported it (its standard error differs) or, in a test program,
# its status. The suite's strace-held stop tests run here too: strace and
# ThreadSanitizer do not clash. The whole project is built, since the
# folder's suites run tavinfo and tav2segy on seg2sgy's output too. Left
# out: seg2sgy_install_layout, which installs the whole project.
TSAN_BUILD ?= build-tsan
tsan:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEG2TAV_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD)/tests/seg2sgy --output-on-failure -j $(JOBS) -E '^seg2sgy_install_layout$$'

demo: configure
	cmake --build $(BUILD) -j $(JOBS)
	examples/demo.sh $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Windows programs, cross-built with mingw-w64 (see docs/windows.md).
WINDOWS_BUILD ?= build-windows
WINDOWS_TOOLCHAIN = cmake/mingw-w64-x86_64.cmake
windows:
	@if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null 2>&1; then \
	  echo "Left out: the Windows build (needs g++-mingw-w64-x86-64-posix)"; exit 1; fi
	@[ -f $(WINDOWS_BUILD)/CMakeCache.txt ] || \
	  cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@tools/windows-status.sh $(WINDOWS_BUILD) || true

# The Windows suites under Wine; a build that cannot run them says why. Then
# tav2segy.exe and tavinfo.exe against the Linux build's programs.
windows-test: windows
	@status=0; tools/windows-test.sh $(WINDOWS_BUILD) || status=1; \
	  if [ -x $(BUILD)/tav2segy ]; then tools/windows-e2e-companions.sh $(BUILD) $(WINDOWS_BUILD) || status=1; \
	  else echo "tools/windows-e2e-companions.sh waits for the Linux build ($(BUILD)/tav2segy)"; fi; \
	  exit $$status

# The Windows programs end to end under Wine, against the Linux build's
# outputs and console texts.
windows-e2e: windows build
	tools/windows-e2e.sh $(BUILD) $(WINDOWS_BUILD)

# The Debian package of the Linux programs, then the Windows zip (once the
# Windows build makes the programs, all three of them).
PACKAGE_BUILD ?= build-package
package:
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DSEG2TAV_PACKAGE=ON -DSEG2TAV_TESTS=OFF \
	  "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now"
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@if command -v x86_64-w64-mingw32-g++-posix > /dev/null 2>&1; then \
	  $(MAKE) windows && tools/windows-zip.sh $(WINDOWS_BUILD); \
	else \
	  echo "Left out: the Windows zip (needs g++-mingw-w64-x86-64-posix)"; \
	fi

# lintian on the package, its programs run from the extracted package, and
# the zip's contents.
package-check: package
	tools/package-check.sh $(PACKAGE_BUILD) $(WINDOWS_BUILD)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSEG2TAV_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DSEG2TAV_FUZZ=ON -DSEG2TAV_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh seg2 $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh seg2reader $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh keywords $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh tav $${SECONDS_PER_TARGET:-300} $(JOBS)
	SEG2TAV_FUZZ_BUILD=$(CURDIR)/build-fuzz fuzz/run.sh seg2sgy $${SECONDS_PER_TARGET:-300} $(JOBS)

clean:
	rm -rf $(BUILD)
