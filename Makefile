# One-word commands; CMake does the work.
BUILD ?= build
CMAKE_FLAGS ?=

# The Windows executable is built and tested under Wine as root (the cross
# toolchain and Wine are installed then) or where both are installed already;
# WINDOWS=no leaves it out.
WINDOWS ?= $(shell { [ "$$(id -u)" -eq 0 ] || { command -v i686-w64-mingw32-g++-posix && command -v wine; }; } >/dev/null 2>&1 && echo yes || echo no)
# Some kernels run no 32-bit program (the 32-bit loader that Wine brings
# fails): there the same sources are built for 64-bit Windows and tested
# under wine64. Asked when used, once the packages are in.
WINE32 = $(shell /lib/ld-linux.so.2 --version >/dev/null 2>&1 && echo yes || echo no)
ifeq ($(WINDOWS),yes)
TEST_WINDOWS = windows-teste
# The executable and the unit tests of the Windows build that Wine runs here.
BUILD_WINDOWS_TESTE = $(CURDIR)/$(if $(filter yes,$(WINE32)),build-windows,build-windows64)
TEST_FLAGS = -DAUTONOMIE_EXE_WINDOWS=$(BUILD_WINDOWS_TESTE)/autonomie.exe \
	-DAUTONOMIE_TESTS_WINDOWS=$(BUILD_WINDOWS_TESTE)/tests_windows.exe \
	-DAUTONOMIE_WINE=$(if $(filter yes,$(WINE32)),wine,/usr/lib/wine/wine64)
else
TEST_FLAGS = -DAUTONOMIE_EXE_WINDOWS= -DAUTONOMIE_TESTS_WINDOWS=
endif

# CTest's entries at once: most wait on real-time runs of the program rather
# than use a processor, so more than the processors. On two busy cores, 12
# took 144 s where 8 took 172 s and 16 no less than 12.
CTEST_JOBS ?= 12

.PHONY: programme build run test test-rapide windows windows-teste bench fuzz analyse install paquet clean

# What the build and the tests need from Debian's packages, installed when
# missing (as root). The program alone needs neither GoogleTest nor Python.
programme:
	tools/paquets.sh construction
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target autonomie

build:
	tools/paquets.sh construction
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel

run: programme
	./$(BUILD)/autonomie

# Everything: the unit tests, the black-box tests (as root) and the Windows
# executable under Wine, CTest running several entries at once.
test: $(TEST_WINDOWS)
	tools/paquets.sh construction tests
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(TEST_FLAGS)
	cmake --build $(BUILD) --parallel
ifneq ($(WINDOWS),yes)
	@echo "note: the Windows executable is not tested: i686-w64-mingw32-g++-posix or wine is missing (as root, make test installs them)"
endif
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(CTEST_JOBS)

# The unit tests alone (label unit): a few seconds, no root, no Wine.
test-rapide:
	tools/paquets.sh construction unitaires
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target autonomie tests_unitaires
	ctest --test-dir $(BUILD) --output-on-failure --parallel $(CTEST_JOBS) --label-regex '^unit$$'

WINDOWS32 = cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release && \
	cmake --build build-windows --parallel
WINDOWS64 = echo "note: this kernel runs no 32-bit program: the Windows sources are tested as a 64-bit build under wine64" && \
	tools/paquets.sh windows64 && \
	cmake -S . -B build-windows64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DCMAKE_BUILD_TYPE=Release && \
	cmake --build build-windows64 --parallel
SANS_32_BITS = ! /lib/ld-linux.so.2 --version >/dev/null 2>&1

# The 32-bit build, and the 64-bit one where it is the one tested.
windows:
	tools/paquets.sh construction windows
	$(WINDOWS32)
	if $(SANS_32_BITS); then $(WINDOWS64); fi

# The one build make test runs under Wine here.
windows-teste:
	tools/paquets.sh construction windows
	if $(SANS_32_BITS); then $(WINDOWS64); else $(WINDOWS32); fi

# As root the program is measured too, against the simulated battery of
# tests/support/batterie_simulee.py; elsewhere that part says why it is left out.
bench: build
	tools/paquets.sh bench
	python3 bench/lanceur.py ./$(BUILD)/bench/bench_charge ./$(BUILD)/autonomie

# Each fuzzer for FUZZ_SECONDES, from the seed corpus; a finding stops with an error.
FUZZ_SECONDES ?= 60
fuzz:
	tools/paquets.sh construction analyse
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DAUTONOMIE_FUZZ=ON
	cmake --build build-fuzz --parallel
	set -e; for cible in duree alimentation historique journal; do \
	    corpus=$$(mktemp -d); \
	    if ! ./build-fuzz/tests/fuzz/fuzz_$$cible -max_total_time=$(FUZZ_SECONDES) -print_final_stats=1 \
	            -artifact_prefix=build-fuzz/ $$corpus tests/fuzz/corpus/$$cible > build-fuzz/$$cible.log 2>&1; then \
	        tail -n 40 build-fuzz/$$cible.log; exit 1; \
	    fi; \
	    echo "fuzz_$$cible:"; grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' build-fuzz/$$cible.log; \
	    rm -rf $$corpus; \
	done

# Formatting, clang-tidy and cppcheck over the program's sources. cppcheck
# takes the members of a struct read through std::optional for unused.
analyse:
	tools/paquets.sh construction analyse windows
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	clang-format --dry-run --Werror src/*/*.cpp src/*/*.h tests/*.cpp tests/windows/*.cpp \
	    tests/support/*.cpp tests/support/*.h tests/fuzz/*.cpp bench/*.cpp bench/*.h
	# One file at a time on each processor: xargs fails when one of them does.
	printf '%s\n' $(filter-out %_windows.cpp,$(wildcard src/*/*.cpp)) | \
	    xargs -P $$(nproc) -n 1 clang-tidy -p $(BUILD) --quiet
	# The Windows sources against the cross-build's own headers.
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	G=$$(i686-w64-mingw32-g++-posix -print-file-name=include); \
	clang-tidy -p build-windows --quiet $(wildcard src/*/*_windows.cpp) --extra-arg=--target=i686-w64-mingw32 \
	    --extra-arg=-nostdinc++ --extra-arg=-isystem$$G/c++ --extra-arg=-isystem$$G/c++/i686-w64-mingw32 \
	    --extra-arg=-isystem$$G/c++/backward
	cppcheck --enable=warning,style,performance,portability --std=c++20 --error-exitcode=1 --quiet \
	    --inline-suppr --suppress=unusedStructMember -I src src/

# The program and its manual page under PREFIX; DESTDIR, when set, is put
# before it, as for a staged install.
PREFIX ?= /usr/local
install:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target autonomie
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, $(BUILD)/autonomie_<version>_<architecture>.deb.
paquet:
	tools/paquets.sh construction paquet
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --parallel --target autonomie
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf build build-*
