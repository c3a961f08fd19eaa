# The two everyday commands: `make demo` loads the sample picture into the
# emulator; `make test` builds from scratch if needed and runs every test.
# Both first install the packages the build needs (scripts/install-deps).
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= fuzz-build
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS ?= console bmp board
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test san-test bench fuzz clean dos dos-test

all: build

# Installs the Debian packages the build needs (or names the command that does).
deps:
	scripts/install-deps

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

$(SAN_BUILD)/build.ninja: | deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_BENCHMARKS=OFF

san-test: deps $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# The final key wait ends at once on an empty standard input.
demo: build
	$(BUILD)/bin/boardsim --png $(BUILD)/board.png -- $(BUILD)/bin/bmpload examples/sample.bmp </dev/null
	@echo "The emulator's picture of examples/sample.bmp is in $(BUILD)/board.png"

# Builds the benchmarks in Release and prints one table of every figure
# (about three minutes: the transfers and the bare ring are run in several rounds,
# the slow boards and the idle emulator for some seconds each).
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCHMARKS=ON >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_report ring_pump encode_bench
	$(BENCH_BUILD)/bin/bench_report

# Each fuzz target runs for FUZZ_SECONDS over a copy of its seeds; a finding
# (a sanitizer report, a failed check, an input running past FUZZ_TIMEOUT s)
# fails the run and leaves the input as $(FUZZ_BUILD)/fuzz_<target>-*. The
# targets' own output is discarded; the fuzzer's and the sanitizers' reports stay.
fuzz: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	set -e; for t in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$t; cp tests/fuzz/seeds/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
	    echo "fuzz_$$t: $(FUZZ_SECONDS) s"; \
	    $(FUZZ_BUILD)/bin/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) \
	        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz_$$t- \
	        $(FUZZ_BUILD)/corpus/$$t 2>$(FUZZ_BUILD)/fuzz_$$t.log \
	        || { tail -50 $(FUZZ_BUILD)/fuzz_$$t.log; exit 1; }; \
	    grep -E 'number_of_executed_units|average_exec_per_sec|new_units_added' \
	        $(FUZZ_BUILD)/fuzz_$$t.log; \
	done

# The DOS programs in build-dos/, with the window at the fixed segment C600;
# DOS_WINDOW=D000 builds them for another segment into build-dos-D000/ (tests
# only: DOSBox has ROM at C600).
DOS_WINDOW ?= C600
DOS_BUILD ?= $(if $(filter C600,$(DOS_WINDOW)),build-dos,build-dos-$(DOS_WINDOW))

dos:
	$(MAKE) -f platform/dos/dos.mk DOS_WINDOW=$(DOS_WINDOW) DOS_BUILD=$(DOS_BUILD)

# Only the DOS tests of `make test`: the programs in DOSBox (headless, and
# typed at under Xvfb), built apart with the window at D000 (into
# $(BUILD)/dos-D000), against the Linux ones.
dos-test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -R '^dos_'

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) build-dos build-dos-*
