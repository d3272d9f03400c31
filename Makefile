# Quick start: `make run` starts the program, `make test` runs every test. Both install what is missing.
BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_GEN  := -G Ninja
# A compiler cache, where one is installed, shared by every clone on the machine: paths are taken relative
# to the clone, so that a fresh clone reuses what another compiled.
ifneq ($(shell command -v ccache 2>/dev/null),)
CMAKE_GEN  += -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
endif
# Warnings are errors in the tests' builds and in CI, never in `make run`, `make install` or `make package`:
# a newer compiler's new warning must not stop a user's build. `make test WERROR=OFF` opts out.
WERROR     ?= OFF
check asan test: WERROR = ON

# Turns -Werror on in an existing build directory when this run asks for it. It is never turned off here,
# so that `make run` after `make test` does not rebuild everything.
werror_on = if [ "$(WERROR)" = ON ] && ! grep -qx 'UAINFLECT_WERROR:BOOL=ON' $(1)/CMakeCache.txt; then \
	  cmake $(1) -DUAINFLECT_WERROR=ON; fi

.PHONY: all deps build run test check asan bench fuzz format format-check install package package-check clean

all: build

deps:
	@tools/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUAINFLECT_WERROR=$(WERROR)

build: deps $(BUILD)/build.ninja
	@$(call werror_on,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# Only the program and what it needs at run time; the tests and benchmarks are built by `make test`/`make bench`.
run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target ua-inflect
	$(BUILD)/ui/ua-inflect

# The ordinary build's tests, then the same tests built with AddressSanitizer and UBSan.
test: check asan

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(ASAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DUAINFLECT_SANITIZE=ON -DUAINFLECT_BENCH=OFF \
	  -DUAINFLECT_WERROR=$(WERROR)

asan: deps $(ASAN_BUILD)/build.ninja
	@$(call werror_on,$(ASAN_BUILD))
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every benchmark, each figure beside its goal (bench/run-all.sh); none of them is part of `make test`.
bench: build
	bench/run-all.sh $(BUILD)

$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DUAINFLECT_FUZZ=ON -DUAINFLECT_UI=OFF -DUAINFLECT_TESTS=OFF -DUAINFLECT_BENCH=OFF \
	  -DUAINFLECT_WERROR=$(WERROR)

fuzz: deps $(FUZZ_BUILD)/build.ninja
	@$(call werror_on,$(FUZZ_BUILD))
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# What is installed and packaged is built as a Debian package is: with the flags of dpkg-buildflags and all
# hardening on (stack protector, _FORTIFY_SOURCE=2, -z relro -z now), in a build of its own without tests.
$(PACKAGE_BUILD)/build.ninja: | deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	CFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CFLAGS)" \
	CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	cmake -S . -B $(PACKAGE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DUAINFLECT_TESTS=OFF -DUAINFLECT_BENCH=OFF

install: deps $(PACKAGE_BUILD)/build.ninja
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cmake --install $(PACKAGE_BUILD)

package: deps $(PACKAGE_BUILD)/build.ninja
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	cd $(PACKAGE_BUILD) && cpack -G DEB

# lintian and the desktop-entry and AppStream validators on the package and its files.
package-check: package
	tools/check-package.sh $(PACKAGE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
