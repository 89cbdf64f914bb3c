# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD := build
ASAN := build-asan
BENCH := build-bench
PREFIX ?= /usr/local
DESTDIR ?=
BINDIR = $(DESTDIR)$(PREFIX)/bin
MANDIR = $(DESTDIR)$(PREFIX)/share/man/man1
DOCDIR = $(DESTDIR)$(PREFIX)/share/doc/drav2
COMPLETIONDIR = $(DESTDIR)$(PREFIX)/share/bash-completion/completions

FUZZ_SECONDS ?= 60

.PHONY: demo test fuzz deps deps-test deps-deb deb deb-check build build-asan format-check man-check doc-check install-check install install-files uninstall tidy deps-tidy \
	bench clean

deps:
	@bash tools/install-deps.sh

deps-test:
	@bash tools/install-deps.sh test

deps-deb:
	@bash tools/install-deps.sh deb

deps-tidy:
	@bash tools/install-deps.sh tidy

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

# groff reports warnings but still exits 0, so any output counts as a failure.
man-check: deps
	@out=$$(groff -man -ww -z drav2.1 2>&1); \
	if [ -n "$$out" ]; then echo "$$out"; echo "drav2.1: fix the warnings above"; exit 1; fi

# DRAV200.DOC keeps the DOS line ends it has always had: every line ends in CR LF.
doc-check:
	@cr=$$(printf '\r'); bad=$$(grep -nv "$$cr\$$" DRAV200.DOC | head -3); \
	if [ -n "$$bad" ]; then echo "DRAV200.DOC: lines without CR LF:"; echo "$$bad"; exit 1; fi

# Installs into a scratch DESTDIR and checks that uninstall removes exactly what install put there.
install-check: build
	@dest=$$(mktemp -d); trap 'rm -rf "$$dest"' EXIT; \
	$(MAKE) -s --no-print-directory install DESTDIR="$$dest" PREFIX=/usr >/dev/null; \
	got=$$(cd "$$dest" && find . -type f | LC_ALL=C sort | tr '\n' ' '); \
	want="./usr/bin/drav2 ./usr/share/bash-completion/completions/drav2 ./usr/share/doc/drav2/DRAV200.DOC ./usr/share/doc/drav2/README.md ./usr/share/man/man1/drav2.1 "; \
	[ "$$got" = "$$want" ] || { echo "install put: $$got"; exit 1; }; \
	$(MAKE) -s --no-print-directory uninstall DESTDIR="$$dest" PREFIX=/usr >/dev/null; \
	left=$$(cd "$$dest" && find . -type f); \
	[ -z "$$left" ] || { echo "uninstall left: $$left"; exit 1; }

# The two builds' tests run side by side; each one's report is printed when both are done.
# The Debian package, built by Debian's own tools from a copy of the tracked files
# in build-deb/, then checked by lintian and against make install.
DEB_SRC := build-deb/drav2
deb: deps-deb
	rm -rf build-deb && mkdir -p $(DEB_SRC)
	git ls-files -z | xargs -0 cp --parents -t $(DEB_SRC)
	cd $(DEB_SRC) && dpkg-buildpackage -us -uc -b -j$(JOBS)
	lintian --display-info --fail-on error,warning build-deb/drav2_*.deb
	bash tools/check-deb.sh build-deb/drav2_*.deb $(DEB_SRC)/obj

# In make test: the package make deb built, when there is one (building it here
# would make the tests wait for a whole second build).
deb-check: build
	@deb=$$(ls build-deb/drav2_*.deb 2>/dev/null | head -1); \
	if ! command -v dpkg-deb >/dev/null || [ -z "$$deb" ]; then \
	  echo "deb-check: no package in build-deb/ (make deb builds one); skipped"; \
	else bash tools/check-deb.sh "$$deb" $(BUILD); fi

test: deps-test build build-asan format-check man-check doc-check install-check deb-check
	@(cd $(BUILD) && ctest --output-on-failure -j $(JOBS) >ctest.out 2>&1) & gcc=$$!; \
	(cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) >ctest.out 2>&1) & asan=$$!; \
	status=0; wait $$gcc || status=1; wait $$asan || status=1; \
	echo "== $(BUILD)"; cat $(BUILD)/ctest.out; echo "== $(ASAN)"; cat $(ASAN)/ctest.out; \
	exit $$status

# clang-tidy over every source of the tree (program, tools, tests, fuzz targets and
# benches) with the checks in .clang-tidy; any finding fails it. Its compile database
# is the clang build's with the fuzz targets and benches on, made by cmake alone:
# nothing is compiled for it.
TIDY := build-tidy
tidy: deps-tidy
	cmake -S . -B $(TIDY) -DCMAKE_CXX_COMPILER=clang++ -DDRAV_SANITIZE=ON -DDRAV_BENCH=ON >/dev/null
	run-clang-tidy -p $(TIDY) -j $(JOBS) -quiet \
	  $$(git ls-files '*.cpp' | sed 's/[.]/[.]/g; s/^/\//; s/$$/$$/')

# Every fuzz target for FUZZ_SECONDS (the clang sanitizer build carries them).
fuzz: build-asan
	bash tests/fuzz/fuzz-all.sh $(ASAN) $(FUZZ_SECONDS) $(JOBS)

demo: build
	rm -rf demo && $(BUILD)/makebbs demo 40
	cd demo && ../$(BUILD)/drav2

bench: deps
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++ -DDRAV_BENCH=ON >/dev/null
	cmake --build $(BENCH) -j $(JOBS)
	$(BENCH)/drav2_bench
	bash tests/bench/whole_process.sh $(BENCH)

install: build
	@$(MAKE) --no-print-directory install-files

# The files alone, from what $(BUILD) holds: the package installs through this too.
install-files:
	install -d $(BINDIR) $(MANDIR) $(DOCDIR) $(COMPLETIONDIR)
	install -m 755 $(BUILD)/drav2 $(BINDIR)/drav2
	install -m 644 drav2.1 $(MANDIR)/drav2.1
	install -m 644 DRAV200.DOC README.md $(DOCDIR)/
	install -m 644 $(BUILD)/drav2.bash $(COMPLETIONDIR)/drav2

# Removes exactly what install put there; the doc directory goes only when it is empty.
uninstall:
	rm -f $(BINDIR)/drav2 $(MANDIR)/drav2.1 $(DOCDIR)/DRAV200.DOC $(DOCDIR)/README.md \
	  $(COMPLETIONDIR)/drav2
	rmdir $(DOCDIR) 2>/dev/null || true

clean:
	rm -rf $(BUILD) $(ASAN) $(BENCH) $(TIDY) build-deb demo
