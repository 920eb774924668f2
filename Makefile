# Front end to CMake. `make demo` and `make check` are the two entry points.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
# Warnings are errors only where the project checks itself (check, CI).
WERROR ?= OFF
# ON or OFF to ask for the tests or leave them out; by default they are
# configured when GoogleTest and python3 are there.
TESTS ?=
CONFIGURE = -DCMAKE_BUILD_TYPE=Release -DTXT_WERROR=$(WERROR) $(if $(TESTS),-DTXT_TESTS=$(TESTS)) $(CMAKE_FLAGS)

.PHONY: all build build-clang programs demo check clean install uninstall package

all: build

build:
	cmake -S . -B $(BUILD) $(CONFIGURE) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The same tree built with clang++, which make check builds with warnings as
# errors too.
build-clang:
	cmake -S . -B $(BUILD)-clang -DCMAKE_CXX_COMPILER=clang++ $(CONFIGURE) >/dev/null
	cmake --build $(BUILD)-clang -j $(JOBS)

# The two programs alone: a C++ compiler, CMake and make are all they need.
programs:
	cmake -S . -B $(BUILD) $(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target findtxt swaptxt

# The build's output goes to a log, shown only when the build fails.
demo: FROM_EXAMPLES = $(if $(filter /%,$(BUILD)),$(BUILD),../$(BUILD))
demo:
	@.ci/install-deps programs
	@mkdir -p $(BUILD)
	@echo "Building findtxt and swaptxt in $(BUILD)/ (the build's output goes to $(BUILD)/build.log)"
	@$(MAKE) --no-print-directory programs >$(BUILD)/build.log 2>&1 || { cat $(BUILD)/build.log; exit 1; }
	cd examples && $(FROM_EXAMPLES)/findtxt /W2,1 'ERROR,FAIL*FULL' '*.LOG' 'NOTES\*.TXT'

# Installs what the tests need first (.ci/install-deps), then builds with
# g++ and clang++, warnings as errors, and runs the tests of each build, then
# the Windows suites when mingw-w64 and wine are there. The builds' output goes
# to a log, shown when a build fails; each suite's to its ctest.log, of which
# the failed tests' output is shown. Every suite runs, and make check ends
# with one summary line for each. The package test runs in the g++ suite
# only: dpkg-buildpackage builds with the system's compiler whatever the suite.
CHECK_SUMMARY =
check: override CHECK_SUMMARY = $(abspath $(BUILD))/check-summary.txt
check:
	@.ci/install-deps
	@mkdir -p $(BUILD) && rm -f $(CHECK_SUMMARY)
	@echo "make check: building with g++ in $(BUILD)/ and clang++ in $(BUILD)-clang/," \
	  "warnings as errors (the build's output goes to $(BUILD)/check-build.log)"
	@$(MAKE) --no-print-directory build build-clang WERROR=ON TESTS=ON >$(BUILD)/check-build.log 2>&1 || \
	  { cat $(BUILD)/check-build.log; exit 1; }
	@status=0; \
	tests/run-suite $(CHECK_SUMMARY) "Linux tests, g++" $(BUILD) -j $(JOBS) || status=1; \
	tests/run-suite $(CHECK_SUMMARY) "Linux tests, clang++" $(BUILD)-clang -j $(JOBS) \
	  -E '^e2e_debian_package$$' || status=1; \
	$(MAKE) --no-print-directory check-windows-if-present CHECK_SUMMARY=$(CHECK_SUMMARY) || status=1; \
	cat $(CHECK_SUMMARY); exit $$status

# Both programs and their manual pages under $(PREFIX), below $(DESTDIR) when
# that is given. uninstall (with the same DESTDIR) removes what the last install
# from $(BUILD) put in place, as it recorded it in $(BUILD)/installed_files.txt
# (not CMake's install_manifest.txt, which every cmake --install rewrites).
install: build
	DESTDIR='$(DESTDIR)' cmake -DBUILD=$(BUILD) -DPREFIX='$(PREFIX)' -P cmake/record_install.cmake

uninstall:
	DESTDIR='$(DESTDIR)' cmake -DBUILD=$(BUILD) -P cmake/uninstall.cmake

# The Debian packages txttools_1.0_<architecture>.deb (and its -dbgsym),
# copied to $(BUILD). dpkg-buildpackage builds them from debian/ in a copy of
# the files git knows, as they are in the work tree, in $(DEB_STAGE); the
# source package, the .changes and the build's log (build.log) stay there.
DEB_STAGE = $(BUILD)/debian-package
package:
	@command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null || \
	  { echo "make package needs dpkg-buildpackage and debhelper (.ci/install-deps installs them)"; exit 1; }
	@git rev-parse --is-inside-work-tree >/dev/null 2>&1 || \
	  { echo "make package copies the files git knows; outside a git checkout run" \
	    "dpkg-buildpackage -us -uc in the source folder"; exit 1; }
	rm -rf $(DEB_STAGE) && mkdir -p $(DEB_STAGE)/txttools-1.0
	git ls-files -z --cached --others --exclude-standard | \
	  tar --null -T - --ignore-failed-read -cf - | tar -xf - -C $(DEB_STAGE)/txttools-1.0
	@echo "dpkg-buildpackage -us -uc in $(DEB_STAGE)/txttools-1.0 (its output goes to $(DEB_STAGE)/build.log)"
	@cd $(DEB_STAGE)/txttools-1.0 && dpkg-buildpackage -us -uc -j$(JOBS) >../build.log 2>&1 || \
	  { cat ../build.log; exit 1; }
	cp $(DEB_STAGE)/*.deb $(BUILD)/

clean:
	rm -rf $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang++). LeakSanitizer checks every program at its exit; the end-to-end
# tests fail on any output to standard error, so also on a leak report.
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
.PHONY: check-asan fuzz fuzz-short
# The whole tree built with clang++ and the sanitizer flags $(2) in $(BUILD)-$(1).
define sanitized_build
	.ci/install-deps
	cmake -S . -B $(BUILD)-$(1) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTXT_WERROR=ON -DTXT_TESTS=ON \
	  -DCMAKE_CXX_FLAGS='-O1 $(2)' -DCMAKE_EXE_LINKER_FLAGS='$(2)' $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)-$(1) -j $(JOBS)
endef

check-asan:
	$(call sanitized_build,asan,$(SANITIZE))
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# The whole test suite built with ThreadSanitizer (clang++): findtxt's workers
# and the layer's reads from several threads. A report fails the test that
# caused it (the end-to-end tests fail on any output to standard error). No
# pause at exit: the sanitizer would wait a second for the threads still
# running (swaptxt's sync thread) in each of the fault runs' thousands of runs.
TSAN = -fsanitize=thread -fno-omit-frame-pointer
.PHONY: check-tsan
check-tsan:
	$(call sanitized_build,tsan,$(TSAN))
	cd $(BUILD)-tsan && TSAN_OPTIONS='halt_on_error=1 exitcode=66 atexit_sleep_ms=0' \
	  ctest --output-on-failure -j $(JOBS)

# Every fuzz target (fuzz/) for FUZZ_SECONDS each, with the sanitizers.
FUZZ_SECONDS ?= 60
fuzz:
	.ci/install-deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTXT_WERROR=ON -DTXT_TESTS=OFF -DTXT_FUZZ=ON -DCMAKE_CXX_FLAGS='-O1 $(SANITIZE) -fsanitize=fuzzer-no-link' \
	  -DCMAKE_EXE_LINKER_FLAGS='$(SANITIZE)' >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	fuzz/run $(BUILD)-fuzz $(FUZZ_SECONDS)

# The short run of CI.
fuzz-short:
	$(MAKE) fuzz FUZZ_SECONDS=20

# Measures both programs against other tools on a corpus of text found on this
# machine; BENCH_QUICK=1 for a short try. Not part of check.
.PHONY: bench
bench:
	bench/run

# The Windows console programs, cross-built with mingw-w64 and linked
# statically: $(WIN_BUILD)/findtxt.exe and $(WIN_BUILD)/swaptxt.exe. Warnings
# are errors as in the Linux build: in make check-windows (and WERROR=ON).
WIN_BUILD ?= build-win
MINGW_CXX = x86_64-w64-mingw32-g++-posix
.PHONY: windows check-windows check-windows-if-present package-windows
windows:
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DTXT_WERROR=$(WERROR) -DTXT_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows build's suites under wine: unit tests, end-to-end runs, faults,
# hostile inputs, the console in tmux and the comparison with the Linux build.
# The build's output goes to $(WIN_BUILD)/check-build.log. The summary line goes
# to make check's $(CHECK_SUMMARY), or is shown at the end.
WIN_SUMMARY = $(or $(CHECK_SUMMARY),$(abspath $(WIN_BUILD))/check-summary.txt)
WIN_SUITE = Windows tests, mingw-w64 under wine
check-windows:
	@mkdir -p $(WIN_BUILD)
	@$(if $(CHECK_SUMMARY),,rm -f $(WIN_SUMMARY))
	@echo "make check: building with mingw-w64 in $(WIN_BUILD)/, warnings as errors" \
	  "(the build's output goes to $(WIN_BUILD)/check-build.log)"
	@{ cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DTXT_WERROR=ON -DTXT_TESTS=ON $(CMAKE_FLAGS) && \
	  cmake --build $(WIN_BUILD) -j $(JOBS); } >$(WIN_BUILD)/check-build.log 2>&1 || \
	  { cat $(WIN_BUILD)/check-build.log; \
	    echo "make check: $(WIN_SUITE): NOT RUN: the build failed" >>$(WIN_SUMMARY); exit 1; }
	@LINUX_BUILD=$(abspath $(BUILD)) tests/run-suite $(WIN_SUMMARY) "$(WIN_SUITE)" $(WIN_BUILD) \
	  -j $(JOBS); status=$$?; $(if $(CHECK_SUMMARY),,cat $(WIN_SUMMARY);) exit $$status

check-windows-if-present:
	@if command -v $(MINGW_CXX) >/dev/null && command -v wine >/dev/null; then \
	  $(MAKE) --no-print-directory check-windows; \
	else \
	  echo "make check: $(WIN_SUITE): SKIPPED: $(MINGW_CXX) or wine is missing" \
	    "(.ci/install-deps windows installs them)" >>$(WIN_SUMMARY); \
	fi

# $(WIN_BUILD)/txttools-1.0-win64.zip: both programs, stripped; README.txt
# (windows/README.txt), LICENSE.txt and the manual pages as text with their
# Windows parts (windows/*.1), all with CR LF line ends; and examples/. Needs
# groff and python3 besides mingw-w64.
package-windows: windows
	cmake --build $(WIN_BUILD) --target package_windows
