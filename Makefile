# Velloran: the two commands a newcomer needs are `make demo` and `make test`.

BUILD_DIR   ?= build
BUILD_TYPE  ?= Release
JOBS        ?= $(shell nproc)
ARTEFACTS    = $(BUILD_DIR)/packaging/Velloran_artefacts/$(BUILD_TYPE)
RENDER       = $(BUILD_DIR)/bin/velloran-render
DEMO_DIR    ?= demo
DEMO_TEXT   ?= Many voices rise together. One voice becomes a crowd.

.PHONY: all deps configure build install demo test test-fast validate bench program-report clean fuzz test-asan test-tsan soak screenshots

# Compiled files name their sources relative to the project (see CMakeLists.txt), so ccache may
# share them between clones in different folders.
export CCACHE_BASEDIR ?= $(CURDIR)

# The compiler's build date and time (__DATE__, __TIME__, which JUCE's core keeps) are the last
# commit's, so that two builds of one commit give the same modules.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# The Windows x64 modules, cross-built with MinGW-w64 in their own folder and tested under Wine.
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_DEPS      ?= $(abspath $(WINDOWS_BUILD_DIR))/deps
WINDOWS_ARTEFACTS  = $(WINDOWS_BUILD_DIR)/packaging/Velloran_artefacts/$(BUILD_TYPE)

.PHONY: windows test-windows

all: build

deps:
	@bash tools/install-deps.sh
	@bash tools/build-highway.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: deps configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Installs into the user's plug-in folders, where Linux hosts look.
install: build
	mkdir -p $(HOME)/.vst3 $(HOME)/.lv2 $(HOME)/.vst
	rm -rf $(HOME)/.vst3/Velloran.vst3 $(HOME)/.lv2/Velloran.lv2
	cp -r $(ARTEFACTS)/VST3/Velloran.vst3 $(HOME)/.vst3/
	cp -r $(ARTEFACTS)/LV2/Velloran.lv2 $(HOME)/.lv2/
	cp $(ARTEFACTS)/VST/Velloran.so $(HOME)/.vst/Velloran.so
	@echo "Installed Velloran into ~/.vst3, ~/.lv2 and ~/.vst"

# A spoken phrase through factory program 0, with a spectrogram of the result.
demo: install
	mkdir -p $(DEMO_DIR)
	espeak-ng -v en-us -s 140 -w $(DEMO_DIR)/voice-raw.wav "$(DEMO_TEXT)"
	sox $(DEMO_DIR)/voice-raw.wav -r 48000 -c 2 $(DEMO_DIR)/voice.wav gain -n -12
	rm -f $(DEMO_DIR)/voice-raw.wav
	$(RENDER) --program 0 --tail 2 $(DEMO_DIR)/voice.wav $(DEMO_DIR)/velloran-demo.wav
	sox $(DEMO_DIR)/velloran-demo.wav -n spectrogram -t "Velloran: Many Monks" -o $(DEMO_DIR)/velloran-demo.png
	@echo "Demo written to $(DEMO_DIR)/velloran-demo.wav and $(DEMO_DIR)/velloran-demo.png"

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

# The unit suites alone: no modules loaded in outside hosts or programs, no soak, no stress runs.
test-fast: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS) -LE "hosts|external|standalone|soak|stress"

# Third-party validators on the built modules: Steinberg's VST3 validator, pluginval at strictness
# 10 (VST3 and VST2 in three modes, LV2) and lv2lint. They live outside the project, in
# ../shared/validators/bin or the folder VALIDATORS names; without them this says where they come
# from and is skipped. RUNS repeats every run; the logs and a summary go to build/validate/.
VALIDATORS ?= $(abspath $(CURDIR)/../shared/validators/bin)
RUNS       ?= 1
validate: build
	VALIDATORS="$(VALIDATORS)" RUNS="$(RUNS)" bash tools/validate.sh $(BUILD_DIR) $(BUILD_TYPE)

# Renders a reference voice through all 32 factory programs into build/program-report/.
program-report: build
	bash tools/program-report.sh $(BUILD_DIR)

# Velloran.vst3 (a bundle) and Velloran.dll for Windows x64.
windows:
	bash tools/build-windows-deps.sh $(WINDOWS_DEPS)
	cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	      -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-x86_64.cmake -DVELLORAN_WINDOWS_DEPS=$(WINDOWS_DEPS) \
	      -DVELLORAN_BUILD_BENCH=OFF
	cmake --build $(WINDOWS_BUILD_DIR) --parallel $(JOBS) --target Velloran_VST3 Velloran_VST
	@echo "Windows modules: $(WINDOWS_ARTEFACTS)/VST3/Velloran.vst3 and $(WINDOWS_ARTEFACTS)/VST/Velloran.dll"

# Our own host programs load the Windows modules under Wine (headless, in a prefix of the build);
# the VST2 module's editor, opened on a private Xvfb display, leaves build/screenshots/velloran-windows-vst2.png.
test-windows: windows
	cmake --build $(WINDOWS_BUILD_DIR) --parallel $(JOBS) --target velloran_windows_host_tests velloran_windows_editor_shot
	ctest --test-dir $(WINDOWS_BUILD_DIR) --output-on-failure --parallel $(JOBS) -L windows
	mkdir -p $(BUILD_DIR)/screenshots
	cp $(WINDOWS_BUILD_DIR)/screenshots/velloran-windows-vst2.png $(BUILD_DIR)/screenshots/

# The release files in dist/: the Windows installer and zip, the Debian package, the Linux archive
# and SHA256SUMS, named with the project's version and reproducible (tools/make-release.sh).
DIST_DIR ?= dist
RELEASE_TARGETS = Velloran_VST3 Velloran_LV2 Velloran_VST Velloran_Standalone velloran-render velloran-artwork

.PHONY: release test-release check-reproducible

release: deps configure windows
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target $(RELEASE_TARGETS)
	bash tools/make-release.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(DIST_DIR)

# Each release file installed and tested the way people install it (tests/release/run.sh): the
# installer under Wine, the Debian package with dpkg (as root), the archive's install.sh in a
# home folder of the test's own, and the files made a second time and compared.
test-release: release
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target velloran_juce_host_tests velloran_raw_host_tests
	cmake --build $(WINDOWS_BUILD_DIR) --parallel $(JOBS) --target velloran_windows_host_tests
	bash tests/release/run.sh $(BUILD_DIR) $(WINDOWS_BUILD_DIR) $(DIST_DIR)

# The whole release built a second time from a clone of the last commit in another folder, with
# nothing shared but ccache, and compared with dist/ file by file and module by module.
check-reproducible: release
	bash tools/check-reproducible.sh $(DIST_DIR)

bench: build
	$(BUILD_DIR)/bench/velloran_bench
	$(BUILD_DIR)/bench/velloran_render_tool_bench
	$(BUILD_DIR)/bench/velloran_editor_bench

# The plug-in window rendered offscreen into build/screenshots/: three sizes, another person
# selected, a 60-person crowd, the open program menu, the preset alert, a knob's value bubble,
# a dragged figure with its values and the focus ring on a knob.
screenshots: deps configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS) --target velloran-screenshots
	$(BUILD_DIR)/bin/velloran-screenshots $(BUILD_DIR)/screenshots

# Each libFuzzer target for FUZZ_SECONDS (clang, with address and undefined-behaviour checks).
FUZZ_SECONDS ?= 120
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DVELLORAN_FUZZ=ON -DVELLORAN_SANITIZE=address,undefined -DVELLORAN_BUILD_BENCH=OFF
	cmake --build build-fuzz --parallel $(JOBS) --target velloran-fuzz-state-chunk velloran-fuzz-program-file velloran-fuzz-wav-input
	bash tools/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer. Tests that load the
# modules into other programs (Ardour's scanners, jalv, lilv) are left out: an instrumented
# module cannot load into a process that was started without the sanitizer's runtime.
test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_SANITIZE=address,undefined -DVELLORAN_BUILD_BENCH=OFF
	cmake --build build-asan --parallel $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/hosts/lsan.supp \
	    ctest --test-dir build-asan --output-on-failure --parallel $(JOBS) -LE external

# The concurrency stress test, the processor suites and the window's lifetime tests (states and
# programs arriving on a host's thread while the window's timer runs) under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLORAN_SANITIZE=thread -DVELLORAN_BUILD_BENCH=OFF
	cmake --build build-tsan --parallel $(JOBS) --target velloran_stress_tests velloran_processor_tests velloran_hardening_tests velloran_editor_tests
	for suite in stress/velloran_stress_tests processor/velloran_processor_tests processor/velloran_hardening_tests \
	             "editor/velloran_editor_tests --gtest_filter=EditorLifetime.*"; do \
	    DISPLAY=:none TSAN_OPTIONS="suppressions=$(CURDIR)/tests/stress/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	        build-tsan/tests/$$suite || exit 1; \
	done

# An hour of audio through a modulating sixty-person crowd.
soak: build
	VELLORAN_SOAK_SECONDS=3600 $(BUILD_DIR)/tests/stress/velloran_soak_tests

# Every folder a build, a test run or a release writes (the Windows build's cross-built
# dependencies included); the next build starts from nothing but ccache.
clean:
	rm -rf $(BUILD_DIR) $(WINDOWS_BUILD_DIR) build-asan build-tsan build-fuzz $(DIST_DIR) $(DEMO_DIR)
