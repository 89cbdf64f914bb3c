# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
BENCH := build-bench

.PHONY: demo test deps build build-asan format-check bench clean

deps:
	@bash tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DDRAV_SANITIZE=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)

format-check: deps
	@files=$$(git ls-files '*.cpp' '*.h'); \
	if [ -n "$$files" ] && ! clang-format --dry-run --Werror $$files; then \
	  echo "clang-format: run 'clang-format -i' on the files above"; exit 1; fi

test: build build-asan format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

demo: build
	rm -rf demo && $(BUILD)/makebbs demo 40
	cd demo && ../$(BUILD)/drav2

bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DDRAV_BENCH=ON >/dev/null
	cmake --build $(BENCH) -j $(JOBS)
	$(BENCH)/drav2_bench
	bash tests/bench/whole_process.sh $(BENCH)

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) demo
