# make run   installs what is missing, builds, writes the demo data and starts meshscope on it
# make test  installs what is missing, builds and runs the whole test suite (windowed tests under Xvfb),
#            the Qt-free core's tests again with the sanitizers, and each fuzz target over its committed corpus
# make bench builds and runs the benchmarks (programs and scripts of bench/)
# make fuzz  runs every fuzz target FUZZ_SECONDS (default 60) from its committed
#            corpus, growing a working corpus in FUZZ_CORPUS (outside the repository)
# make install [PREFIX=/usr/local] [DESTDIR=]  builds and installs the programs with their desktop entries,
#            file types, icons, thumbnailer and man pages
# make pictures  remakes the README's pictures (docs/*.png)
# make deb   installs what is missing and builds the Debian package into $(BUILD)/deb (no tests)
# make blender-addon  writes the Blender add-on as a zip for Blender's Preferences > Add-ons > Install...

MAKEFLAGS += --no-print-directory

BUILD  ?= build
FUZZ   ?= build-fuzz
SAN    ?= build-asan
JOBS   ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_CORPUS  ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/qortools/fuzz
DEMO   := $(abspath $(BUILD))/demo
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build blender-addon deb deb-check main-tests sanitize-tests fuzz-tests fuzz-build sanitize-build fuzz test-tools demo run test bench install install-files pictures clean

all: build

deps:
	@./scripts/install-deps

# A new build tree is made for Ninja, which keeps both processors busy where
# make's own recursion leaves one idle; a tree made before keeps its generator.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

build: deps
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build $(BUILD) -j$(JOBS)

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(call generator,$(FUZZ)) -DQOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build $(FUZZ) -j$(JOBS)

# The Qt-free core and its tests with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-build: deps
	@cmake -S . -B $(SAN) $(call generator,$(SAN)) -DQOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build $(SAN) -j$(JOBS)

# Test-only npm tools (the Khronos glTF validator), installed into the build
# tree from the committed lock file, never globally; again only when the lock
# file changes.
NPM_DIR := $(BUILD)/npm
test-tools: deps
	@mkdir -p $(NPM_DIR)
	@if ! cmp -s tests/support/npm/package-lock.json $(NPM_DIR)/package-lock.json || [ ! -d $(NPM_DIR)/node_modules/gltf-validator ]; then \
	    cp tests/support/npm/package.json tests/support/npm/package-lock.json $(NPM_DIR)/ && \
	    (cd $(NPM_DIR) && npm ci --no-audit --no-fund --loglevel=error); \
	fi

# The demo data and a settings file of its own that points the viewer at it,
# so that a user's own settings are never touched. Both are written afresh
# each time: the demo always starts with its tool windows in a column beside
# the main window (whose place run gives on the command line).
demo: build
	@$(BUILD)/tools/makedemo $(DEMO)/data --config $(DEMO)/config
	@echo "Demo data: $(DEMO)/data"

run: demo
	XDG_CONFIG_HOME=$(DEMO)/config $(BUILD)/meshscope --geometry $$($(BUILD)/tools/makedemo --geometry) --animate $(DEMO)/data/demo.mvm

# The three builds and the package's run side by side, and each build's tests
# as soon as it is done: each has steps that use one processor only
# (configuring, linking, starting X servers), which the others fill. Each
# part's output is shown whole when it ends.
test: deps
	@$(MAKE) -j4 --output-sync=target main-tests sanitize-tests fuzz-tests

main-tests: build test-tools deb-check
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) --output-on-failure

sanitize-tests: sanitize-build
	ctest --test-dir $(SAN) -j$(JOBS) --output-on-failure

fuzz-tests: fuzz-build
	ctest --test-dir $(FUZZ) -j$(JOBS) --output-on-failure

fuzz: fuzz-build
	@fuzz/fuzz-all.sh $(FUZZ) $(FUZZ_SECONDS) $(FUZZ_CORPUS)

bench: build
	@cmake --build $(BUILD) -j$(JOBS) --target qorbenches
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; xvfb-run -a -s "-screen 0 1280x1024x24" $$b || exit 1; done
	@for s in bench/*_bench.sh; do echo "== $$s"; sh $$s $(BUILD)/qorwal || exit 1; done

install: build
	@$(MAKE) install-files

# The install step alone, on a tree that is built (the test suite uses it).
install-files:
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The package from a copy of the tree, in $(BUILD)/deb (scripts/make-deb).
deb: deps
	@DEB_BUILD_OPTIONS="$${DEB_BUILD_OPTIONS:-parallel=$(JOBS)}" ./scripts/make-deb $(BUILD)/deb

# The package the test suite checks, in $(BUILD)/deb-check: the same files,
# its programs built without optimisation or debug information, which
# takes half the time. Not one to install: that is make deb's.
deb-check: deps
	@DEB_BUILD_OPTIONS="parallel=$(JOBS) noopt" DEB_CFLAGS_APPEND=-g0 DEB_CXXFLAGS_APPEND=-g0 \
	    ./scripts/make-deb $(BUILD)/deb-check >/dev/null

# Only the zip: the programs it calls are built (or installed) apart.
blender-addon: deps
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL cmake --build $(BUILD) --target blender-addon >/dev/null
	@echo "Blender add-on: $$(ls $(BUILD)/io_qorvane_mvm-*.zip)"

pictures: build
	@./scripts/make-pictures $(BUILD) docs

# (obj-* and debian/'s build files: a dpkg-buildpackage run in the tree itself.)
clean:
	rm -rf $(BUILD) $(FUZZ) $(SAN) obj-*-linux-gnu* debian/.debhelper debian/qortools debian/files \
	       debian/*.substvars debian/*.debhelper.log debian/debhelper-build-stamp
