# Front end to CMake. `make demo` and `make check` are the two entry points.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build build-clang demo check clean install uninstall package

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The same tree built with clang++: warnings are errors with both compilers.
build-clang:
	cmake -S . -B $(BUILD)-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)-clang -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/findtxt /W2,1 'ERROR,FAIL*FULL' '*.LOG' 'NOTES\*.TXT'

check: build build-clang
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Both programs and their manual pages under $(PREFIX), below $(DESTDIR) when
# that is given. uninstall (with the same DESTDIR) removes what the last install
# from $(BUILD) put in place, as it recorded it in $(BUILD)/installed_files.txt
# (not CMake's install_manifest.txt, which make package rewrites).
install: build
	DESTDIR='$(DESTDIR)' cmake -DBUILD=$(BUILD) -DPREFIX='$(PREFIX)' -P cmake/record_install.cmake

uninstall:
	DESTDIR='$(DESTDIR)' cmake -DBUILD=$(BUILD) -P cmake/uninstall.cmake

# The Debian package txttools_1.0_<architecture>.deb, left in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)

# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang++). LeakSanitizer checks every program at its exit; the end-to-end
# tests fail on any output to standard error, so also on a leak report.
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
.PHONY: check-asan fuzz fuzz-short
check-asan:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_CXX_FLAGS='-O1 $(SANITIZE)' -DCMAKE_EXE_LINKER_FLAGS='$(SANITIZE)' $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

# Every fuzz target (fuzz/) for FUZZ_SECONDS each, with the sanitizers.
FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTXT_TESTS=OFF -DTXT_FUZZ=ON -DCMAKE_CXX_FLAGS='-O1 $(SANITIZE) -fsanitize=fuzzer-no-link' \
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
