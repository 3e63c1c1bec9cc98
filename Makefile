# Entry points. `make demo` builds a Release and runs the tools on the example CSDB;
# `make test` builds and runs the whole suite twice: plainly, then under AddressSanitizer
# and UndefinedBehaviorSanitizer (leak checking on), and its parallel tests a third time under
# ThreadSanitizer. Both install missing packages first
# when run as root, and otherwise name the apt-get line to run.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build

export ASAN_OPTIONS = detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS = exitcode=23
export TSAN_OPTIONS = halt_on_error=1:exitcode=66

.PHONY: demo test test-plain test-sanitize test-thread deps deb bench fuzz dead-functions clean

deps:
	@scripts/ensure-deps.sh

# The build's own output goes to $(BUILD)/release/build.log and is shown only when it fails,
# so what `make demo` prints is the tools' commands and their output.
demo: deps
	@echo "Building a Release in $(BUILD)/release (log: $(BUILD)/release/build.log)..."
	@mkdir -p $(BUILD)/release
	@{ cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DPELLUX_TESTS=OFF && \
	   cmake --build $(BUILD)/release -j $(JOBS); } >$(BUILD)/release/build.log 2>&1 || \
	   { cat $(BUILD)/release/build.log; exit 1; }
	@scripts/demo.sh $(BUILD)/release

test: deps test-plain test-sanitize test-thread

test-plain:
	cmake -S . -B $(BUILD)/test -DCMAKE_BUILD_TYPE=Debug -DPELLUX_WERROR=ON >/dev/null
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(BUILD)/sanitize -DCMAKE_BUILD_TYPE=Debug -DPELLUX_SANITIZE=ON -DPELLUX_WERROR=ON >/dev/null
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	cd $(BUILD)/sanitize && ctest --output-on-failure -j $(JOBS)

# The pipeline's tests and the runs of every tool with one and with eight workers, built with
# ThreadSanitizer (only what they need).
test-thread:
	cmake -S . -B $(BUILD)/thread -DCMAKE_BUILD_TYPE=Debug -DPELLUX_THREAD_SANITIZE=ON -DPELLUX_BENCH=OFF -DPELLUX_WERROR=ON >/dev/null
	cmake --build $(BUILD)/thread -j $(JOBS) --target core_tests pellux-citations pellux-inventory pellux-linkaudit
	cd $(BUILD)/thread && ctest --output-on-failure -j $(JOBS) -R 'Pipeline|parallel_parity'

# `make deb` builds a Release and makes the Debian package pellux-tools_<version>_<arch>.deb
# in $(BUILD)/release.
deb: deps
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release -DPELLUX_TESTS=OFF >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)
	cd $(BUILD)/release && cpack -G DEB

# The bench also times the xmlstarlet one-liner it sets beside the lister (not a dependency of
# the tools).
bench: deps
	@scripts/ensure-deps.sh xmlstarlet
	bench/run.sh

# `make fuzz SECONDS=n` builds the libFuzzer targets with clang and runs each for n seconds.
SECONDS ?= 60
fuzz:
	fuzz/run.sh $(SECONDS)

# `make dead-functions` lists the functions of the project that none of the three programs
# keeps (a Debug build linked with --gc-sections); it fails when it lists any.
dead-functions:
	JOBS=$(JOBS) scripts/dead-functions.sh $(BUILD)/gc-sections

clean:
	rm -rf $(BUILD)
