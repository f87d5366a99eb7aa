BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build demo test sanitize fuzz fuzz-run clean

all: build

deps:
	@./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/examples/zva_demo

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DZVA_SANITIZE=ON
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)-sanitize --output-on-failure -j $(JOBS)

# The libFuzzer target (clang), apart from the default build.
fuzz:
	@./scripts/install-deps.sh fuzz
	cmake -S fuzz -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD)-fuzz -j $(JOBS)

# A bounded, reproducible run from the checked-in seeds (about a minute); any
# crash, sanitizer report or hang past FUZZ_TIMEOUT seconds fails it.
FUZZ_RUNS ?= 1000000
FUZZ_TIMEOUT ?= 10
fuzz-run: fuzz
	rm -rf $(BUILD)-fuzz/corpus && mkdir -p $(BUILD)-fuzz/corpus $(BUILD)-fuzz/artifacts
	$(BUILD)-fuzz/zva_fuzz -seed=1 -runs=$(FUZZ_RUNS) -max_total_time=300 -timeout=$(FUZZ_TIMEOUT) \
	  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/artifacts/ \
	  $(BUILD)-fuzz/corpus fuzz/corpus

clean:
	rm -rf $(BUILD) $(BUILD)-sanitize $(BUILD)-fuzz
