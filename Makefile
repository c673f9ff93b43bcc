# make run: install what is missing, build, start the program.
# make test: install what is missing, build, run every test.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@sh tools/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The sample feed serves the page the program polls by default, unless FEED=0 or something answers there already.
run: build
	@feed=""; \
	if [ "$(FEED)" != 0 ] && ! bash -c 'exec 3<>/dev/tcp/127.0.0.1/8765' 2>/dev/null; then \
		./$(BUILD_DIR)/sample-feed & feed=$$!; \
		trap 'kill $$feed 2>/dev/null; wait $$feed 2>/dev/null' EXIT; \
		trap 'exit 129' HUP; trap 'exit 130' INT; trap 'exit 143' TERM; \
		for i in 1 2 3 4 5 6 7 8 9 10; do \
			bash -c 'exec 3<>/dev/tcp/127.0.0.1/8765' 2>/dev/null && break; sleep 0.2; \
		done; \
	fi; \
	./$(BUILD_DIR)/zephyrix $(ARGS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen dbus-run-session -- \
		ctest --output-on-failure --parallel $(JOBS) --timeout 120

# Under a session bus of their own, for the benchmarks of automation calls.
bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; dbus-run-session -- $$b; done

clean:
	rm -rf $(BUILD_DIR)
