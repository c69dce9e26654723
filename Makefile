# make run   installs what is missing, builds, writes the demo data and starts meshscope on it
# make test  installs what is missing, builds and runs the whole test suite (windowed tests under Xvfb)
# make bench builds and runs the benchmarks

MAKEFLAGS += --no-print-directory

BUILD  ?= build
FUZZ   ?= build-fuzz
JOBS   ?= $(shell nproc)
DEMO   := $(abspath $(BUILD))/demo

.PHONY: all deps build fuzz-build test-tools demo run test bench clean

all: build

deps:
	@./scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DQOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ) -j$(JOBS)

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

# The demo data and a settings file of its own (created once) that points
# the viewer at it, so that a user's own settings are never touched.
demo: build
	@$(BUILD)/tools/makedemo $(DEMO)/data
	@mkdir -p $(DEMO)/config/meshscope
	@[ -f $(DEMO)/config/meshscope/qormdl.ini ] || printf '[Misc]\nQorPath=%s\n[FrameForm]\nVisible=1\n[SkinForm]\nVisible=1\n[Messageform]\nLeft=0\nTop=420\nwidth=420\nheight=260\nVisible=1\n' "$(DEMO)/data" > $(DEMO)/config/meshscope/qormdl.ini
	@echo "Demo data: $(DEMO)/data  (File > Open model... > demo.mvm, then Options > Animate)"

run: demo
	XDG_CONFIG_HOME=$(DEMO)/config $(BUILD)/meshscope

test: build fuzz-build test-tools
	xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir $(BUILD) --output-on-failure
	ctest --test-dir $(FUZZ) --output-on-failure

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; xvfb-run -a -s "-screen 0 1280x1024x24" $$b || exit 1; done

clean:
	rm -rf $(BUILD) $(FUZZ)
