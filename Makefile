# Top-level entry points. See README.md.
JOBS ?= $(shell nproc)
CHECK_DIR := build/check
RELEASE_DIR := build/release
CMAKE_GEN := -G Ninja

.PHONY: play check bench clean deps build fuzz soak

deps:
	@bash tools/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELNORA_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

play: build
	cmake --build $(RELEASE_DIR) --target sample-data -j $(JOBS)
	cd $(RELEASE_DIR)/data && ../pelnora2

# The check also builds the fuzzing harnesses with clang, as `make fuzz` does
# but unoptimised (quicker to build) and without their seeds, so that what
# only clang refuses is seen.
CLANG_CHECK_DIR := build/check-clang
check: deps
	bash tools/check-sources.sh
	JOBS=$(JOBS) bash tools/format.sh --check
	cmake -S . -B $(CHECK_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPELNORA_SANITIZE=ON -DPELNORA_WERROR=ON -DPELNORA_BENCH=ON
	cmake --build $(CHECK_DIR) -j $(JOBS)
	cmake --build $(CHECK_DIR) --target header-check -j $(JOBS)
	cmake -S . -B $(CLANG_CHECK_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE= -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DPELNORA_FUZZ=ON -DPELNORA_TESTS=OFF
	cmake --build $(CLANG_CHECK_DIR) --target fuzz-harnesses -j $(JOBS)
	@status=0; (cd $(CHECK_DIR) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
		bash tools/slowest-tests.sh $(CHECK_DIR) 10; exit $$status

# The menus `make bench` measures with tools/idle-cost.sh.
BENCH_MENUS ?= front stall-map firework-map tiki-map
bench: deps
	cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPELNORA_TESTS=OFF -DPELNORA_BENCH=ON
	cmake --build build/bench --target benches -j $(JOBS)
	@rm -f build/bench/ratios.txt
	@for b in build/bench/bench/bench_*; do echo "== $$b"; PELNORA_BENCH_SUMMARY=build/bench/ratios.txt $$b || exit 1; done
	@echo "== the menus at 60 frames a second on the default renderer (tools/idle-cost.sh)"
	@if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then \
		cmake --build build/bench --target pelnora2 idle-screen sample-data -j $(JOBS) >/dev/null && \
		PELNORA_BENCH_SUMMARY=build/bench/ratios.txt SCREENS="$(BENCH_MENUS)" RENDERERS=default \
		bash tools/idle-cost.sh build/bench 5 | sed -n '/^goal /,$$p'; \
	else echo "(not measured: Xvfb and xdotool are needed)"; fi
	@echo "== every figure against its goal in this run; a scene that did not do its work fails the bench"
	@printf '%-40s %-56s %-34s %-7s %s\n' "figure" "goal" "now: figure, min / median / max" "" "scene did its work"
	@cat build/bench/ratios.txt 2>/dev/null || echo "(no figures reported)"
	@! grep -q ' NO:' build/bench/ratios.txt 2>/dev/null || { echo "bench: a scene above did not do its work"; exit 1; }

# Fuzzing: clang + libFuzzer under ASan and UBSan, every harness for
# FUZZ_SECONDS, FUZZ_JOBS at a time (FUZZ_HARNESSES picks some).
FUZZ_DIR := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 6
FUZZ_HARNESSES ?=
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DPELNORA_FUZZ=ON -DPELNORA_TESTS=OFF
	cmake --build $(FUZZ_DIR) --target fuzzers -j $(JOBS)
	bash fuzz/run-fuzzers.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_HARNESSES)

# The soak run: the check build's game (ASan and UBSan) on the sample data
# under Xvfb, random input from SOAK_SEED for SOAK_MINUTES of play and until
# every screen and game is reached, within SOAK_CAP_MINUTES (empty: six times
# SOAK_MINUTES). See tools/soak/soak.sh.
SOAK_MINUTES ?= 10
SOAK_CAP_MINUTES ?=
SOAK_SEED ?= 28041
soak: deps
	cmake -S . -B $(CHECK_DIR) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPELNORA_SANITIZE=ON -DPELNORA_WERROR=ON
	cmake --build $(CHECK_DIR) --target pelnora2 soak-settings soak-store soak-savestop sample-data -j $(JOBS)
	SOAK_MINUTES=$(SOAK_MINUTES) SOAK_CAP_MINUTES=$(SOAK_CAP_MINUTES) SOAK_SEED=$(SOAK_SEED) \
		bash tools/soak/soak.sh $(CHECK_DIR)

clean:
	rm -rf build
