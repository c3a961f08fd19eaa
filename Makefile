# The two everyday commands: `make demo` builds the three programs and loads
# the sample picture into the emulator; `make test` builds everything and runs
# every test. Each target below that names a purpose first installs the Debian
# packages of that purpose alone (debian/needs; scripts/install-deps says which
# before it does). Plain `make` builds what the packages found allow and
# installs nothing.
BUILD ?= build
SAN_BUILD ?= build-san
FUZZ_BUILD ?= fuzz-build
BENCH_BUILD ?= build-bench
FUZZ_SECONDS ?= 60
FUZZ_TIMEOUT ?= 10
FUZZ_TARGETS ?= console bmp board
STRESS_SECONDS ?= 120
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# Ninja where it is installed, else make.
GENERATOR ?= $(if $(shell command -v ninja),Ninja,Unix Makefiles)

DEPS = scripts/install-deps

.PHONY: all configure build programs demo test san-test stress-test install bench fuzz clean \
        dos dos-test dos-zip dos-pc package

all: build

# Configured every time, so that packages installed since are found. Each
# build's options are those of its preset in CMakePresets.json.
configure:
	cmake --preset default -B $(BUILD) -G "$(GENERATOR)"

build: configure
	cmake --build $(BUILD) -j $(JOBS)

programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target bmpload boardcmd boardsim

test:
	$(DEPS) test
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# What the build made, stripped, into $(DESTDIR)$(PREFIX): the programs into
# bin/, their man pages into share/man/man1/, the sample picture and the DOS
# programs into share/boardtools/. Nothing is built here, so that `sudo make
# install` after `make` leaves no file of root's in the build; the list of
# what was installed (install_manifest.txt) goes to the build's owner.
# An empty PREFIX is told in one line before anything is built.
ifneq ($(filter install,$(MAKECMDGOALS)),)
ifeq ($(strip $(PREFIX)),)
$(error make install: PREFIX is empty (give a folder, as in PREFIX=/usr/local))
endif
endif
install:
	@test -x $(BUILD)/bin/bmpload || { echo "make install: nothing is built in $(BUILD)/: run make first"; exit 1; }
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip
	@chown --reference=$(BUILD) $(BUILD)/install_manifest.txt

san-test:
	$(DEPS) san-test
	cmake --preset san -B $(SAN_BUILD) -G "$(GENERATOR)"
	cmake --build $(SAN_BUILD) -j $(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS)

# The tests with every processor busy (a spinning shell on each): the whole
# suite twice, then the labels unit, reliability, view and programs again and
# again for STRESS_SECONDS more; about five minutes. For changes to signals,
# terminals, the view or the rings; not part of `make test`.
stress-test:
	$(DEPS) test
	$(MAKE) --no-print-directory build
	scripts/stress-test $(BUILD) $(JOBS) $(STRESS_SECONDS)

# The final key wait ends at once on an empty standard input.
demo:
	$(DEPS) demo
	$(MAKE) --no-print-directory programs
	$(BUILD)/bin/boardsim --png $(BUILD)/board.png -- $(BUILD)/bin/bmpload examples/sample.bmp </dev/null
	@echo "The emulator's picture of examples/sample.bmp is in $(BUILD)/board.png"

# Builds the benchmarks in Release and prints one table of every figure
# (about three minutes: the transfers and the bare ring are run in several rounds,
# the slow boards and the idle emulator for some seconds each).
bench:
	$(DEPS) bench
	cmake --preset bench -B $(BENCH_BUILD) -G "$(GENERATOR)" >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target bench_report ring_pump encode_bench
	$(BENCH_BUILD)/bin/bench_report

# Each fuzz target runs for FUZZ_SECONDS over a copy of its seeds; a finding
# (a sanitizer report, a failed check, an input running past FUZZ_TIMEOUT s)
# fails the run and leaves the input as $(FUZZ_BUILD)/fuzz_<target>-*. The
# targets' own output is discarded; the fuzzer's and the sanitizers' reports stay.
fuzz:
	$(DEPS) fuzz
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

# The DOS programs for the board's segment, and their sizes.
dos:
	$(DEPS) dos
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target dos

# BOARDTLS.ZIP for DOS users: the DOS programs, the sample picture and a
# README.TXT in DOS form.
dos-zip:
	$(DEPS) dos-zip
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target dos_zip

# Only the DOS tests of `make test`: the programs in DOSBox (headless, and
# typed at under Xvfb) and on FreeDOS in QEMU, against the Linux ones.
dos-test:
	$(DEPS) test
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L dos

# A virtual DOS PC with the board, in this terminal: FreeDOS in QEMU with
# the DOS programs and the sample picture on A:, boardsim serving the
# board's memory. FREEDOS_IMAGE=PATH names another boot floppy.
dos-pc:
	$(DEPS) dos-pc
	$(MAKE) --no-print-directory configure
	cmake --build $(BUILD) -j $(JOBS) --target boardsim dos
	scripts/dos-pc $(BUILD)/bin/boardsim $(BUILD)/dos

# The Debian package, built from a copy of the tree by the distribution's
# own tools, into $(BUILD)/: boardtools_VERSION_ARCH.deb.
package:
	$(DEPS) package
	scripts/build-package $(BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
