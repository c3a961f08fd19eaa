# The two everyday commands: `make demo` builds the three programs and loads
# the sample picture into the emulator; `make test` builds everything and runs
# every test. Both first install the Debian packages that they need
# (scripts/install-deps says which before it does). Plain `make` builds what
# the packages found allow and installs nothing.
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= fuzz-build
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS ?= console bmp board
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Ninja where it is installed, else make.
GENERATOR ?= $(if $(shell command -v ninja),Ninja,Unix Makefiles)

.PHONY: all deps configure build programs demo test san-test install bench fuzz clean dos dos-test

all: build

# Installs the Debian packages the build needs (or names the command that does).
deps:
	scripts/install-deps

# Configured every time, so that packages installed since are found. Each
# build's options are those of its preset in CMakePresets.json.
configure:
	cmake --preset default -B $(BUILD) -G "$(GENERATOR)"

build: configure
	cmake --build $(BUILD) -j $(JOBS)

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target bmpload boardcmd boardsim

test: deps
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The programs and their man pages into $(DESTDIR)$(PREFIX)/bin and share/man/man1.
# An empty PREFIX is told in one line before anything is built.
ifneq ($(filter install,$(MAKECMDGOALS)),)
ifeq ($(strip $(PREFIX)),)
$(error make install: PREFIX is empty (give a folder, as in PREFIX=/usr/local))
endif
endif
install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

san-test: deps
	cmake --preset san -B $(SAN_BUILD) -G "$(GENERATOR)"
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# The final key wait ends at once on an empty standard input.
demo: deps
	$(MAKE) --no-print-directory programs
	$(BUILD)/bin/boardsim --png $(BUILD)/board.png -- $(BUILD)/bin/bmpload examples/sample.bmp </dev/null
	@echo "The emulator's picture of examples/sample.bmp is in $(BUILD)/board.png"

# Builds the benchmarks in Release and prints one table of every figure
# (about three minutes: the transfers and the bare ring are run in several rounds,
# the slow boards and the idle emulator for some seconds each).
bench: deps
	cmake --preset bench -B $(BENCH_BUILD) -G "$(GENERATOR)" >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_report ring_pump encode_bench
	$(BENCH_BUILD)/bin/bench_report

# Each fuzz target runs for FUZZ_SECONDS over a copy of its seeds; a finding
# (a sanitizer report, a failed check, an input running past FUZZ_TIMEOUT s)
# fails the run and leaves the input as $(FUZZ_BUILD)/fuzz_<target>-*. The
# targets' own output is discarded; the fuzzer's and the sanitizers' reports stay.
fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD) -G "$(GENERATOR)"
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
# typed at under Xvfb) and on FreeDOS in QEMU, built apart with the window
# at D000 and C600, against the Linux ones.
dos-test: deps
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L dos

# A virtual DOS PC with the board, in this terminal: FreeDOS in QEMU with
# the shipped DOS programs and the sample picture on A:, boardsim serving
# the board's memory at C600. FREEDOS_IMAGE=PATH names another boot floppy.
.PHONY: dos-pc
dos-pc: build
	$(MAKE) -f platform/dos/dos.mk DOS_WINDOW=C600 DOS_BUILD=$(DOS_BUILD)
	scripts/dos-pc $(BUILD)/bin/boardsim $(DOS_BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) build-dos build-dos-*
