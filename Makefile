# The two commands: `make run` and `make test`; `make install` for a board.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
DESTDIR    ?=
PACKAGES    = g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
              libncurses-dev libvterm-dev socat tmux groff-base

.PHONY: all deps build asan test test-normal test-asan run bench install uninstall clean

all: build

deps:
	@sh tools/ensure-packages.sh $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEST_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPEST_WERROR=ON -DPEST_SANITIZE=ON -DPEST_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-normal: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

test-asan: asan
	ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure --timeout 600

test: test-normal test-asan

run: build
	sh tools/run-local.sh $(BUILD)

bench: build
	sh tools/run-bench.sh $(BUILD)

# pestdoor and pestcfg in PREFIX/bin, their manual pages in
# PREFIX/share/man/man1, the README in PREFIX/share/doc/pest-list-door, all
# under DESTDIR when it is set (for a package). The build folder's
# install_manifest.txt lists them; uninstall (with the same DESTDIR) takes
# them away.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -P cmake/uninstall.cmake

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) run
