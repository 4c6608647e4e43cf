# Two commands: `make run` builds and runs both programs on the example data,
# `make test` builds and runs every test, then again under ASan and UBSan and with zlib as the inflater.
SHELL := /bin/bash
BUILD := build
ASAN_BUILD := build-asan
ZLIB_BUILD := build-zlib
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 60
SMOKE_SECONDS ?= 10

.PHONY: all deps build build-asan build-zlib build-fuzz run readme-pictures install test test-package test-release test-asan test-zlib test-fuzz bench fuzz clean

all: build

deps:
	@bash tools/ensure_deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERILAP_SANITIZE=ON

# The byte source built on zlib alone, as on machines without ISA-L.
$(ZLIB_BUILD)/build.ninja: | deps
	cmake -S . -B $(ZLIB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVERILAP_ISAL=OFF

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

build-zlib: deps $(ZLIB_BUILD)/build.ninja
	cmake --build $(ZLIB_BUILD) -j $(JOBS)

run: build
	@bash examples/run.sh $(BUILD)

# make install PREFIX=DIR (default /usr/local); DESTDIR=DIR stages the files
# under DIR, as package builders do.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The pictures of the README (docs/images/), drawn again from the examples by
# `make run` (Bandage and Chromium needed).
readme-pictures: run
	@for p in coverage multiqc; do \
	  [ -s $(BUILD)/pictures/$$p.png ] || { echo "$(BUILD)/pictures/$$p.png was not drawn"; exit 1; }; \
	  cp $(BUILD)/pictures/$$p.png docs/images/$$p.png; done
	@echo "docs/images/coverage.png and docs/images/multiqc.png updated"

test-release: build
	@bash tools/ensure_deps.sh --optional multiqc
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

test-zlib: build-zlib
	cd $(ZLIB_BUILD) && ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD)/build.ninja:
	@bash tools/ensure_deps.sh clang libclang-rt-dev libomp-dev
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERILAP_FUZZ=ON

build-fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Short runs of every fuzz harness over its seed corpus.
test-fuzz: build-fuzz
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(SMOKE_SECONDS)

# The packaging build installed into an empty prefix (DESTDIR), its programs
# run from another folder on the installed examples.
test-package: build
	bash packaging/test_install.sh $(BUILD)

test: test-release test-asan test-zlib test-fuzz test-package

# Longer fuzzing: make fuzz FUZZ_SECONDS=600
fuzz: build-fuzz
	bash tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench:
	@bash tools/ensure_deps.sh libbenchmark-dev hyperfine isal
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVERILAP_BENCH=ON -DVERILAP_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	@bash bench/run.sh build-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(ZLIB_BUILD) build-bench build-fuzz build-package
