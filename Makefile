# The two commands of the README, and the rest of the daily work.
#   make run    installs what building and running need, builds the program
#               alone and starts it
#   make test   installs what the tests need too, builds everything and runs
#               every test headless
# Each target installs only the package groups of scripts/install-deps it uses.

WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
DEPS = ./scripts/install-deps
# On a Wayland desktop the program runs natively, with Qt's Wayland plugin.
RUN_DEPS = build run $(if $(WAYLAND_DISPLAY),wayland)

.PHONY: all deps build build-release build-program run screenshot test test-asan test-tsan bench bench-list bench-verify install package check-package format format-check tidy clean

all: build

# Everything any target below may need.
deps:
	@$(DEPS) build run test lint package package-check bench

# The program, its tests and the benchmark.
build:
	@$(DEPS) $(RUN_DEPS)
	cmake --preset dev -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset dev -j $(JOBS)

build-release:
	@$(DEPS) build run
	cmake --preset release -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)

# Only the program: no tests, no benchmark, no packaging.
build-program:
	@$(DEPS) $(RUN_DEPS)
	cmake --preset dev -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset dev -j $(JOBS) --target grelisto

run: build-program
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		./build/dev/main/grelisto; \
	else \
		echo "No display here: starting Grelisto on a virtual X display instead."; \
		./scripts/screenshot build/dev/main/grelisto build/screenshot.png; \
	fi

screenshot: build-program
	./scripts/screenshot build/dev/main/grelisto build/screenshot.png

test:
	@$(DEPS) build run test
	cmake --preset dev -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

test-asan:
	@$(DEPS) build run test
	cmake --preset asan -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The tests of the join and the commands under ThreadSanitizer.
test-tsan:
	@$(DEPS) build run test
	cmake --preset tsan -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	setarch -R ctest --preset tsan -j $(JOBS)

bench:
	@$(DEPS) build run bench
	cmake --preset release -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS) --target grelisto_bench grelisto_a11y_listener grelisto_list_bench grelisto_verify_bench
	./bench/run build/release/bench/grelisto_bench

# The join that verifies checksums, of the benchmark alone.
bench-verify:
	@$(DEPS) build run bench
	cmake --preset release -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS) --target grelisto_verify_bench
	./bench/run --verify build/release/bench/grelisto_verify_bench

# The list workload of the benchmark alone.
bench-list:
	@$(DEPS) build run bench
	cmake --preset release -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS) --target grelisto_list_bench
	./bench/run --list build/release/bench/grelisto_list_bench

install: build-release
	cmake --install build/release

package: build-release
	@$(DEPS) package
	cd build/release && cpack
	@ls build/release/package/*.deb

# Checks beyond the tests: the desktop files, the package, the code's form.
check-package: package
	@$(DEPS) package-check
	desktop-file-validate packaging/it.grelisto.Grelisto.desktop
	appstreamcli validate --no-net packaging/it.grelisto.Grelisto.metainfo.xml
	lintian --fail-on error,warning build/release/package/*.deb

format:
	@$(DEPS) lint
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@$(DEPS) lint
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

tidy: build
	@$(DEPS) lint
	git ls-files '*.cpp' | xargs -P $(JOBS) -n 3 clang-tidy -p build/dev --quiet 2>/dev/null

clean:
	rm -rf build
