# The two commands: `make run` and `make test`; `make install` for a board.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
DESTDIR    ?=
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs; `make test` runs them all for the default.
FUZZ_SECONDS ?= 8
PACKAGES    = g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              libncurses-dev libvterm-dev socat tmux groff-base clang-14 libclang-rt-14-dev \
              nlohmann-json3-dev libcli11-dev chromium imagemagick

.PHONY: all deps build asan fuzz-build fuzz test test-normal test-asan test-fuzz run bench install uninstall clean

all: build

deps:
	@sh tools/ensure-packages.sh $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEST_WERROR=ON -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPEST_WERROR=ON -DPEST_SANITIZE=ON -DPEST_BENCH=OFF \
	  -DBUILD_TESTING=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

test-asan: asan
	ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 600

# The fuzz targets (fuzz/), built with clang and libFuzzer, each run for
# FUZZ_SECONDS on its corpus: `make fuzz FUZZ_SECONDS=3600` for an hour each.
fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEST_WERROR=ON -DPEST_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# `make fuzz` goes on from what earlier runs found (build-fuzz/fuzz-work);
# `make test` starts from the seed corpora alone, so it stays short.
FUZZ_RUN = ctest --test-dir $(FUZZ_BUILD) -j $(JOBS) --output-on-failure \
             --timeout $$(( $(FUZZ_SECONDS) + 300 ))

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) $(FUZZ_RUN)

test-fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_FRESH=1 $(FUZZ_RUN)

test: test-normal test-asan test-fuzz

run: build
	sh tools/run-local.sh $(BUILD)

bench: build
	sh tools/run-bench.sh $(BUILD)

# pestdoor, pestcfg and pestlist in PREFIX/bin, optimised and stripped of
# their debugging data; their manual pages in PREFIX/share/man/man1, the
# README in PREFIX/share/doc/pest-list-door, all under DESTDIR when it is set
# (for a package). The build folder's install_manifest.txt lists them;
# uninstall (with the same DESTDIR) takes them away.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) run
