# The two entry points a newcomer needs: `make run` and `make test`.
BUILD      ?= build
ASAN_BUILD ?= build-asan
ARGS       ?= scan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR  := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: run run-app test deps build build-asan unit-asan bench clean install uninstall package

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release

build: deps ui $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/sorvane $(ARGS)

# The desktop application, on this desktop.
run-app: build
	./$(BUILD)/bin/sorvane-app

# The sanitizer build makes only what the unit tests run, in batches of
# files (a unity build): on two cores it is the longest step of `make test`.
# The release build compiles every file alone, so each still stands on
# its own includes.
$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON \
	  -DCMAKE_UNITY_BUILD=ON

build-asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target unit_tests

# Every test on the release build, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit --timeout 600
	$(MAKE) ui-test

bench: deps ui
	@scripts/install-deps --bench
	cmake -S . -B build-bench -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench $(FUZZ_BUILD) $(PACKAGE_BUILD)

# Installing: both programs, man pages, completions, schemas, the desktop
# entry, icons and AppStream data (packaging/CMakeLists.txt). PREFIX and
# DESTDIR are honoured. `make install` keeps its own record of what it put
# there and which folders it made (in INSTALL_RECORD, by
# packaging/install-record); `make uninstall`, given the same PREFIX and
# DESTDIR, removes exactly those, whatever was packaged since, and nothing
# outside them.
PREFIX ?= /usr/local
INSTALL_RECORD ?= $(BUILD)/install-record

install: build
	@DESTDIR="$(DESTDIR)" packaging/install-record install "$(BUILD)" "$(PREFIX)" "$(INSTALL_RECORD)"

uninstall:
	@DESTDIR="$(DESTDIR)" packaging/install-record uninstall "$(BUILD)" "$(PREFIX)" "$(INSTALL_RECORD)"

# A Debian package of the same tree under /usr, built in a tree of its own
# so that its staging never meets `make install`'s, and built so that the
# app leaves its updates to the package manager:
# build-package/sorvane_VERSION_ARCH.deb, checked by lintian when it is there.
PACKAGE_BUILD ?= build-package

$(PACKAGE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(PACKAGE_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DSORVANE_PACKAGED=ON \
	  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON

package: deps ui $(PACKAGE_BUILD)/CMakeCache.txt
	cmake --build $(PACKAGE_BUILD) -j $(JOBS) --target sorvane sorvane-app sorvane_docs sorvane_icons
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@if command -v lintian >/dev/null 2>&1; then \
	  echo "lintian $(PACKAGE_BUILD)/sorvane_*.deb:"; lintian $(PACKAGE_BUILD)/sorvane_*.deb || true; \
	else echo "lintian is not installed: the package was not checked"; fi

# ---- web UI (app/ui) -------------------------------------------------------
# `ui` builds app/ui/dist, which the desktop build embeds; `ui-test` runs the
# unit tests, then the browser tests on Debian's chromium against that dist.
UI_DIR := app/ui

.PHONY: ui ui-test

$(UI_DIR)/node_modules/.package-lock.json: $(UI_DIR)/package-lock.json
	cd $(UI_DIR) && npm ci --no-audit --no-fund
	touch $@

# dist is rebuilt only when what it is made of changed: a rebuild gives its
# files new times, and the app embedding them would be relinked (and a
# `sudo make install` would leave root-owned files in the tree). Folders are
# listed too, so that a removed source counts as a change.
UI_INPUTS := $(shell find $(UI_DIR)/src $(UI_DIR)/public 2>/dev/null) \
             $(wildcard $(addprefix $(UI_DIR)/,index.html package.json package-lock.json vite.config.ts tsconfig*.json))

$(UI_DIR)/dist/index.html: $(UI_DIR)/node_modules/.package-lock.json $(UI_INPUTS)
	cd $(UI_DIR) && npm run build
	touch $@

ui: $(UI_DIR)/dist/index.html

ui-test: ui
	cd $(UI_DIR) && npx vitest run
	cd $(UI_DIR) && node --test e2e/all.test.mjs
# ---- end of web UI -----------------------------------------------------------

# ---- Fuzzing ---------------------------------------------------------------
# `make fuzz`: builds the libFuzzer harnesses of fuzz/ with clang in a build
# of their own and runs each for FUZZ_SECONDS, starting from its seeds and
# past findings. New inputs go to $(FUZZ_BUILD)/corpus/NAME; a crash or a
# broken property leaves its input in $(FUZZ_BUILD)/crashes/NAME and fails
# the target. `make test` only replays the seeds (the fuzz_seeds tests).
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZ_NAMES   := $(basename $(notdir $(wildcard fuzz/harnesses/*.cpp fuzz/app_harnesses/*.cpp)))

.PHONY: fuzz fuzz-build

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_FUZZ=ON

# The program is built too, though no harness needs it: it keeps the whole
# command-line side building with clang.
fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_harnesses sorvane

fuzz:
	@scripts/install-deps --fuzz
	@$(MAKE) --no-print-directory fuzz-build
	@set -e; for name in $(FUZZ_NAMES); do \
	  corpus=$(FUZZ_BUILD)/corpus/$$name; crashes=$(FUZZ_BUILD)/crashes/$$name; \
	  mkdir -p $$corpus $$crashes; \
	  extra=""; [ -d fuzz/findings/$$name ] && extra=fuzz/findings/$$name; \
	  echo "fuzz: $$name for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/bin/fuzz_$$name -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	    -artifact_prefix=$$crashes/ -print_final_stats=0 $$corpus fuzz/seeds/$$name $$extra \
	    > $(FUZZ_BUILD)/$$name.log 2>&1 \
	    || { tail -n 40 $(FUZZ_BUILD)/$$name.log; echo "fuzz: $$name found a fault; input in $$crashes/"; exit 1; }; \
	  tail -n 1 $(FUZZ_BUILD)/$$name.log; \
	done
# ---- end of fuzzing ----------------------------------------------------------
