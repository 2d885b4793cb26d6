# The two commands of the README, and the rest of the daily work.
#   make run    installs what is missing, builds and starts Grelisto
#   make test   installs what is missing, builds and runs every test headless

WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)

.PHONY: all deps build build-release run screenshot test test-asan bench install package check-package format format-check tidy clean

all: build

deps:
	@./scripts/install-deps

build: deps
	cmake --preset dev -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset dev -j $(JOBS)

build-release: deps
	cmake --preset release -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset release -j $(JOBS)

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		./build/dev/main/grelisto; \
	else \
		echo "No display here: starting Grelisto on a virtual X display instead."; \
		./scripts/screenshot build/dev/main/grelisto build/screenshot.png; \
	fi

screenshot: build
	./scripts/screenshot build/dev/main/grelisto build/screenshot.png

test: build
	ctest --preset dev -j $(JOBS)

test-asan: deps
	cmake --preset asan -DGRELISTO_WERROR=$(WERROR) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build-release
	./bench/run build/release/bench/grelisto_bench

install: build-release
	cmake --install build/release

package: build-release
	cd build/release && cpack
	@ls build/release/package/*.deb

# Checks beyond the tests: the desktop files, the package, the code's form.
check-package: package
	desktop-file-validate packaging/it.grelisto.Grelisto.desktop
	appstreamcli validate --no-net packaging/it.grelisto.Grelisto.metainfo.xml
	lintian --fail-on error,warning build/release/package/*.deb

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

tidy: build
	git ls-files 'platform/*.cpp' 'commands/*.cpp' 'window/*.cpp' 'main/*.cpp' \
		| xargs -P $(JOBS) -n 3 clang-tidy -p build/dev --quiet 2>/dev/null

clean:
	rm -rf build
