# The DOS programs: real-mode .COM files for a 386 or later, built with
# clang++ -m16 and ld.lld from C++20 and our own runtime in platform/dos/.
# Run from the repository's top: make -f platform/dos/dos.mk [DOS_WINDOW=D000]
# (the top Makefile's `make dos` does) builds BMPLOAD.COM and BOARDCMD.COM;
# the target `tests` adds the programs the DOS tests run beside them, the
# target `bench` BMPLOAD.COM and the programs of the DOS benchmark.
# DOS_WINDOW is the board window's segment; only tests change it, because
# DOSBox has ROM at C600. A build for another segment goes to a folder of its
# own (build-dos-D000), so that it never takes the place of the real programs.

DOS_WINDOW ?= C600
DOS_BUILD ?= $(if $(filter C600,$(DOS_WINDOW)),build-dos,build-dos-$(DOS_WINDOW))
ifneq ($(DOS_WINDOW),C600)
ifeq ($(abspath $(DOS_BUILD)),$(abspath build-dos))
$(error build-dos holds the programs for segment C600; DOS_WINDOW=$(DOS_WINDOW) builds into another folder)
endif
endif
DOS_CXX ?= clang++
DOS_LD ?= ld.lld

OBJ := $(DOS_BUILD)/obj
GENERATED := $(DOS_BUILD)/generated
DOS_FLAGS := -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
    -fno-stack-protector -fno-threadsafe-statics -fno-asynchronous-unwind-tables -nostdlib \
    -ffunction-sections -fdata-sections -Os -std=c++20 -Wall -Wextra -I. -Iplatform/dos -I$(GENERATED) \
    -DDOS_WINDOW_SEGMENT=0x$(DOS_WINDOW)

RUNTIME := start runtime arguments console file keys ring_wait stop_deferral window
RUNTIME_OBJS := $(RUNTIME:%=$(OBJ)/platform/dos/%.o)

# The programs: the sources they share with the Linux ones (portable-sources.txt),
# each with a DOS main of its own beside its Linux one.
PORTABLE := $(shell grep -v "^#" portable-sources.txt)
objects_of = $(patsubst %.cpp,$(OBJ)/%.o,$(filter $(1)/%,$(PORTABLE)))
LINK_OBJS := $(call objects_of,link)
BMPLOAD_OBJS := $(LINK_OBJS) $(call objects_of,bmpload) $(OBJ)/bmpload/dos_main.o
BOARDCMD_OBJS := $(LINK_OBJS) $(call objects_of,boardcmd) $(OBJ)/boardcmd/dos_main.o
PROGRAMS := $(DOS_BUILD)/BMPLOAD.COM $(DOS_BUILD)/BOARDCMD.COM

# The name and version that --version prints, from project() in CMakeLists.txt.
PROJECT_LINE := s/^project(\([^ ]*\) VERSION \([0-9.]*\).*/
NAME := $(shell sed -n '$(PROJECT_LINE)\1/p' CMakeLists.txt)
VERSION := $(shell sed -n '$(PROJECT_LINE)\2/p' CMakeLists.txt)

# Programs of the DOS tests: a resident board on the timer tick, the
# program that saves what it captured, a copy of the text screen, and a
# probe of the runtime.
TEST_PROGRAMS := BOARD CAPTURE SCREEN PROBE
BOARD_OBJS := $(OBJ)/tests/dos/board.o $(OBJ)/tests/dos/resident_tick.o
CAPTURE_OBJS := $(OBJ)/tests/dos/capture.o
SCREEN_OBJS := $(OBJ)/tests/dos/screen.o
PROBE_OBJS := $(OBJ)/tests/dos/probe.o

# Programs of the DOS benchmark: its board, its clock and the reference put.
BENCH_PROGRAMS := BENCHBRD CYCLES REFPUT
BENCHBRD_OBJS := $(OBJ)/bench/dos/bench_board.o $(OBJ)/tests/dos/resident_tick.o
CYCLES_OBJS := $(OBJ)/bench/dos/cycles.o
REFPUT_OBJS := $(OBJ)/bench/dos/ref_put.o

# File size, and the top of the BSS: code, data and BSS end there; the
# stack takes the rest of the 64 KB segment.
define print_sizes
@for p in $(1); do \
    end=$$(sed -n 's/^ *\([0-9a-f]*\) .* __bss_end = .*/\1/p' $${p%.COM}.map); \
    printf '%-12s %6d bytes, segment used to 0x%s (window segment $(DOS_WINDOW))\n' \
        $$(basename $$p) $$(stat -c %s $$p) $$end; \
done
endef

.PHONY: all tests bench toolchain FORCE
all: $(PROGRAMS)
	$(call print_sizes,$^)
# The programs and the test programs.
tests: $(PROGRAMS) $(TEST_PROGRAMS:%=$(DOS_BUILD)/%.COM)
	$(call print_sizes,$^)
# BMPLOAD.COM and the benchmark's programs.
bench: $(DOS_BUILD)/BMPLOAD.COM $(BENCH_PROGRAMS:%=$(DOS_BUILD)/%.COM)
	$(call print_sizes,$^)

# A missing tool names the Debian package that gives it.
toolchain:
	@command -v $(DOS_CXX) >/dev/null || { echo "DOS build: $(DOS_CXX) is missing (apt-get install clang)"; exit 1; }
	@command -v $(DOS_LD) >/dev/null || { echo "DOS build: $(DOS_LD) is missing (apt-get install lld)"; exit 1; }
	@echo '#include <cstdint>' | $(DOS_CXX) -m16 -ffreestanding -std=c++20 -x c++ -fsyntax-only - 2>/dev/null \
	    || { echo "DOS build: the 32-bit C++ headers are missing (apt-get install g++-multilib)"; exit 1; }

# Every object is rebuilt when the window segment changes.
$(DOS_BUILD)/window-segment: FORCE | toolchain
	@mkdir -p $(DOS_BUILD)
	@echo $(DOS_WINDOW) | cmp -s - $@ || echo $(DOS_WINDOW) > $@

$(GENERATED)/tools_version.h: tools_version.h.in CMakeLists.txt | toolchain
	@mkdir -p $(GENERATED)
	@sed -e 's/@PROJECT_NAME@/$(NAME)/g' -e 's/@PROJECT_VERSION@/$(VERSION)/g' $< > $@

$(OBJ)/%.o: %.cpp $(DOS_BUILD)/window-segment $(GENERATED)/tools_version.h
	@mkdir -p $(dir $@)
	@echo "DOS CXX $<"
	@$(DOS_CXX) $(DOS_FLAGS) -MMD -MP -c $< -o $@

$(OBJ)/%.o: %.S $(DOS_BUILD)/window-segment
	@mkdir -p $(dir $@)
	@echo "DOS AS  $<"
	@$(DOS_CXX) $(DOS_FLAGS) -MMD -MP -c $< -o $@

# The builtins library is protected-mode code and is not linked: a 64-bit
# division or a soft-float call fails here as an undefined symbol. x87 code
# would link, yet a 386 without a 387 cannot run it: it is refused too.
$(DOS_BUILD)/%.COM: $(RUNTIME_OBJS) platform/dos/link.ld
	@for o in $(filter %.o,$^); do \
	    if objdump -d -Mi8086 --no-show-raw-insn $$o | grep -qE '^ +[0-9a-f]+:\s+f[a-z0-9]+(\s|$$)'; then \
	        echo "DOS build: $$o holds floating-point (x87) code"; exit 1; fi; \
	done
	@echo "DOS LD  $@"
	@$(DOS_LD) -T platform/dos/link.ld --gc-sections --oformat binary -Map $(@:.COM=.map) \
	    -o $@ $(filter %.o,$^)

$(DOS_BUILD)/BMPLOAD.COM: $(BMPLOAD_OBJS)
$(DOS_BUILD)/BOARDCMD.COM: $(BOARDCMD_OBJS)
$(DOS_BUILD)/BOARD.COM: $(BOARD_OBJS)
$(DOS_BUILD)/CAPTURE.COM: $(CAPTURE_OBJS)
$(DOS_BUILD)/SCREEN.COM: $(SCREEN_OBJS)
$(DOS_BUILD)/PROBE.COM: $(PROBE_OBJS)
$(DOS_BUILD)/BENCHBRD.COM: $(BENCHBRD_OBJS)
$(DOS_BUILD)/CYCLES.COM: $(CYCLES_OBJS)
$(DOS_BUILD)/REFPUT.COM: $(REFPUT_OBJS)

FORCE:

-include $(shell find $(OBJ) -name '*.d' 2>/dev/null)
.SECONDARY:
