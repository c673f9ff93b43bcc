# make run: install what is missing, build the program and the sample feed, start them.
# make test: install what is missing, build everything, run every test.
# make fuzz: build the fuzz targets with clang and libFuzzer, run each for FUZZ_SECONDS.
# make asan: build everything under AddressSanitizer and UndefinedBehaviorSanitizer, run every test.
# make package: build, then a Debian package of what cmake --install puts in place, in $(BUILD_DIR).
BUILD_DIR ?= build
FUZZ_DIR ?= build-fuzz
ASAN_DIR ?= build-asan
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = page date recorder ndbc metar swissmetnet
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# All that make run starts: the program and the feed it polls; make test builds the tests and benchmarks too.
RUN_TARGETS = zephyrix sample-feed
# Make's "Entering directory" lines, here and in the make that cmake --build runs, tell a reader nothing.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test bench fuzz asan package clean

all: build

deps:
	@sh tools/install-deps

# Configured once: from then on cmake --build configures again by itself when a CMakeLists.txt changes.
# A configure that fails leaves no cache behind, so that the next make tries again; make configure
# configures anew, for another BUILD_TYPE for example.
$(BUILD_DIR)/CMakeCache.txt: | deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) || { rm -f $@; exit 1; }

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The sample feed serves the page the program polls by default, unless FEED=0 or something answers there already.
run: $(BUILD_DIR)/CMakeCache.txt
	@cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(RUN_TARGETS)
	@feed=""; \
	if [ "$(FEED)" != 0 ] && ! bash -c 'exec 3<>/dev/tcp/127.0.0.1/8765' 2>/dev/null; then \
		$(BUILD_DIR)/sample-feed & feed=$$!; \
		trap 'kill $$feed 2>/dev/null; wait $$feed 2>/dev/null' EXIT; \
		trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM; \
		for i in 1 2 3 4 5 6 7 8 9 10; do \
			bash -c 'exec 3<>/dev/tcp/127.0.0.1/8765' 2>/dev/null && break; sleep 0.2; \
		done; \
	fi; \
	$(BUILD_DIR)/zephyrix $(ARGS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen dbus-run-session -- \
		ctest --output-on-failure --parallel $(JOBS) --timeout 120

# Under a session bus of their own, for the benchmarks of automation calls.
bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; dbus-run-session -- $$b; done

# New inputs go to $(FUZZ_DIR)/corpus/<target>, failing ones to $(FUZZ_DIR)/findings/<target>; a failing
# input belongs in tests/fuzz/corpus/<target>/ once its fault is mended, so that make test replays it.
fuzz:
	@sh tools/install-deps fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRIX_FUZZ=ON
	cmake --build $(FUZZ_DIR) --parallel $(JOBS) --target $(addsuffix _fuzz,$(FUZZ_TARGETS))
	@status=0; \
	for t in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings/$$t; \
		echo "== $$t: $(FUZZ_SECONDS) s, log in $(FUZZ_DIR)/$$t.log"; \
		before=$$(ls $(FUZZ_DIR)/findings/$$t | wc -l); \
		LC_ALL=C.UTF-8 $(FUZZ_DIR)/tests/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$t/ \
			$(FUZZ_DIR)/corpus/$$t tests/fuzz/corpus/$$t >$(FUZZ_DIR)/$$t.log 2>&1 || status=1; \
		runs=$$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_DIR)/$$t.log); \
		found=$$(( $$(ls $(FUZZ_DIR)/findings/$$t | wc -l) - before )); \
		echo "$$t: $${runs:-0} executions, $$found findings"; \
	done; \
	exit $$status

asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEPHYRIX_SANITIZE=ON
	cmake --build $(ASAN_DIR) --parallel $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 dbus-run-session -- \
		ctest --output-on-failure --parallel $(JOBS) --timeout 300

package: build
	cmake --build $(BUILD_DIR) --target package
	@ls -l $(BUILD_DIR)/*.deb

clean:
	rm -rf $(BUILD_DIR)
