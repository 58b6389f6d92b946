# The front door: `make run` builds and starts QUILLET, `make test` builds and runs every
# test (with AddressSanitizer and UndefinedBehaviorSanitizer), installing what is missing.

JOBS     ?= $(shell nproc)
BUILD    ?= build
TESTDIR  ?= build-test
BENCHDIR ?= build-bench
FUZZDIR  ?= build-fuzz
SANITIZE ?= 1
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz format clean

all: build

deps:
	@./tools/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bundle/quillet

$(TESTDIR)/build.ninja:
	cmake -S . -B $(TESTDIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLET_SANITIZE=$(if $(filter 1,$(SANITIZE)),ON,OFF) \
	  -DQUILLET_WERROR=ON -DQUILLET_BENCH=OFF $(CMAKE_FLAGS)

test: deps $(TESTDIR)/build.ninja
	cmake --build $(TESTDIR) -j $(JOBS)
	./tools/clang_syntax $(TESTDIR) $(JOBS)
	./tools/with-display ctest --test-dir $(TESTDIR) -j $(JOBS) --output-on-failure --timeout 300

$(BENCHDIR)/build.ninja:
	cmake -S . -B $(BENCHDIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF $(CMAKE_FLAGS)

bench: deps $(BENCHDIR)/build.ninja
	cmake --build $(BENCHDIR) -j $(JOBS)
	@for b in $(BENCHDIR)/bench/*_bench; do echo "== $$b"; $$b; done

$(FUZZDIR)/build.ninja:
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZDIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLET_FUZZ=ON -DQUILLET_TESTS=OFF -DQUILLET_BENCH=OFF $(CMAKE_FLAGS)

fuzz: deps $(FUZZDIR)/build.ninja
	cmake --build $(FUZZDIR) -j $(JOBS) --target $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))

format:
	./tools/format

clean:
	rm -rf $(BUILD) $(TESTDIR) $(BENCHDIR) $(FUZZDIR)
