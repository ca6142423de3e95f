# The README's commands. make install takes PREFIX (default /usr/local) and DESTDIR.
.PHONY: demo test build install package uninstall clean
PREFIX ?= /usr/local
# Started with an empty environment (env -i make test, as a scheduler or a
# guest account may), the tools are still found.
PATH ?= /usr/local/bin:/usr/bin:/bin
export PATH

# The programs and tools only, with only the packages they need.
build:
	bash tools/setup.sh build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $$(nproc) --target programs

# Builds lmx and runs it on a fresh copy of the demo installation in demo/run.
demo: build
	bash tools/make_demo.sh build demo/run
	cd demo/run && ../../build/shell/lmx

# Installs the programs, the tools and the man pages under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# Removes what make install installed under $(DESTDIR)$(PREFIX) (give the same
# PREFIX and DESTDIR as to make install).
uninstall: build
	DESTDIR="$(DESTDIR)" bash tools/uninstall.sh build "$(PREFIX)"

# Builds the Debian package build/larkmesh-tools_<version>_<arch>.deb.
package: build
	cd build && cpack -G DEB

# Builds everything and runs every test in a normal and a sanitizer build.
test:
	bash tools/setup.sh test
	bash tools/run_tests.sh

clean:
	rm -rf build build-asan build-fuzz demo/run
