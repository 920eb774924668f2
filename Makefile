# Front end to CMake. `make demo` and `make check` are the two entry points.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build demo check clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd examples && ../$(BUILD)/findtxt /W2,1 'ERROR,FAIL*disk' '*.LOG' 'NOTES\*.TXT'

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# Measures both programs against other tools on a corpus of text found on this
# machine; BENCH_QUICK=1 for a short try. Not part of check.
.PHONY: bench
bench:
	bench/run
