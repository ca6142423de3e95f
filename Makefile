# The two set-up commands of the README.
.PHONY: demo test build clean

build:
	bash tools/setup.sh
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $$(nproc)

# Builds lmx and runs it on a fresh copy of the demo installation in demo/run.
demo: build
	bash tools/make_demo.sh build demo/run
	cd demo/run && ../../build/shell/lmx

# Builds everything and runs every test in a normal and a sanitizer build.
test:
	bash tools/setup.sh
	bash tools/run_tests.sh

clean:
	rm -rf build build-asan build-fuzz demo/run
