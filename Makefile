BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Sub-makes (CMake's) print no "Entering directory" lines.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build demo test sanitize fuzz fuzz-run clean

# The BLAS and LAPACK that test, sanitize and fuzz-run load: "system" (the
# libblas.so.3 and liblapack.so.3 that Debian's alternatives select), or
# "reference" or "openblas" (that library's own folder first on the library
# path, whichever the alternatives select). Before the suite or the fuzz run
# starts, a probe built like its programs prints what it loads and must name
# the library asked for.
BLAS ?= system
REFERENCE_BLAS_PATH ?= $(shell . ./scripts/blas-paths.sh && echo "$$REFERENCE_BLAS_PATH")
OPENBLAS_PATH ?= $(shell . ./scripts/blas-paths.sh && echo "$$OPENBLAS_PATH")
blas_path = $(if $(filter reference,$(BLAS)),$(REFERENCE_BLAS_PATH),$(if $(filter openblas,$(BLAS)),$(OPENBLAS_PATH)))
ifeq ($(filter system reference openblas,$(BLAS)),)
  $(error BLAS must be system, reference or openblas, not "$(BLAS)")
endif
ifneq ($(blas_path),)
  export LD_LIBRARY_PATH := $(blas_path)$(if $(LD_LIBRARY_PATH),:$(LD_LIBRARY_PATH))
endif

# OpenBLAS starts a thread per processor in every process that loads it, so
# the parallel CTest jobs of the suite would oversubscribe the processors
# (64.8 s against 36.8 s with one thread): one thread each unless the caller
# sets OPENBLAS_NUM_THREADS.
export OPENBLAS_NUM_THREADS ?= 1

# Runs the probe $(1), which prints the BLAS and LAPACK its build loads; fails
# when BLAS names a library and the probe found another.
blas_check = line=$$($(1)) && echo "BLAS and LAPACK loaded: $$line" && \
  { [ "$(BLAS)" = system ] || [ "$${line%% *}" = "$(BLAS)" ] || \
    { echo "asked for BLAS=$(BLAS), the programs would load another" >&2; exit 1; }; }

all: build

deps:
	@./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The library and the demo only, no test.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target zva_demo
	$(BUILD)/examples/zva_demo

# CTest in $(1), showing its summary and the output of failed tests; the start
# and pass lines of the several hundred tests go to $(1)/ctest.log only. The
# exit status is CTest's.
quiet_ctest = { ctest --test-dir $(1) --output-on-failure -j $(JOBS); echo $$? >$(1)/ctest.rc; } 2>&1 \
  | tee $(1)/ctest.log \
  | grep -Ev '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +\#[0-9]+: .* Passed +[0-9.]+ sec$$'; \
  exit $$(cat $(1)/ctest.rc)

test: build
	@$(call blas_check,$(BUILD)/tests/zva_blas_probe)
	@$(call quiet_ctest,$(BUILD))

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DZVA_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	@$(call blas_check,$(BUILD)-sanitize/tests/zva_blas_probe)
	@export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1; \
	  $(call quiet_ctest,$(BUILD)-sanitize)

# The libFuzzer target (clang), apart from the default build.
fuzz:
	@./scripts/install-deps.sh fuzz
	cmake -S fuzz -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# A bounded, reproducible run from the checked-in seeds (at most FUZZ_MAX_TIME
# seconds); any crash, sanitizer report, hang past FUZZ_TIMEOUT seconds, broken
# contract or output printed by the library fails it. The run stops after
# FUZZ_RUNS inputs or FUZZ_MAX_TIME seconds (0: no time limit), whichever comes
# first; each seed has its own corpus and artifacts, so runs from two seeds can
# share a build. libFuzzer's progress lines (#N NEW, REDUCE, pulse, ... and
# NEW_FUNC) and its recommended dictionary go to $(FUZZ_DIR)/fuzz.log only,
# which keeps the whole output; the console gets the rest: the run's start, the
# final statistics, and any fault's report with the path of the input that
# caused it. The exit status is libFuzzer's.
FUZZ_RUNS ?= 1000000
FUZZ_TIMEOUT ?= 10
FUZZ_SEED ?= 1
FUZZ_MAX_TIME ?= 300
FUZZ_DIR = $(BUILD)-fuzz/seed-$(FUZZ_SEED)
fuzz_console = awk '/^\#+ Recommended dictionary/ { dict = 1 } \
  !dict && !/^\#[0-9]+[ \t]+(INITED|NEW|REDUCE|pulse|RELOAD)[ \t]|^[ \t]+NEW_FUNC\[/ { print; fflush() } \
  /^\#+ End of recommended dictionary/ { dict = 0 }'
fuzz-run: fuzz
	@$(call blas_check,$(BUILD)-fuzz/zva_fuzz_blas_probe)
	rm -rf $(FUZZ_DIR) && mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/artifacts
	@echo "The run's whole output, progress lines included: $(FUZZ_DIR)/fuzz.log"
	@{ $(BUILD)-fuzz/zva_fuzz -seed=$(FUZZ_SEED) -runs=$(FUZZ_RUNS) -max_total_time=$(FUZZ_MAX_TIME) \
	  -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=2048 -print_final_stats=1 \
	  -artifact_prefix=$(FUZZ_DIR)/artifacts/ $(FUZZ_DIR)/corpus fuzz/corpus; \
	  echo $$? >$(FUZZ_DIR)/fuzz.rc; } 2>&1 \
	  | tee $(FUZZ_DIR)/fuzz.log | $(fuzz_console); \
	  exit $$(cat $(FUZZ_DIR)/fuzz.rc 2>/dev/null || echo 1)

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
