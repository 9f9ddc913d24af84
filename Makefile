# The two entry points of the project. Each installs what it needs first.
JOBS ?= $(shell nproc)

.PHONY: setup build build-windows test demo clean

setup:
	scripts/setup

build: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

# Undulor.aex, cross-compiled with MinGW-w64; its tests run under Wine.
build-windows: setup
	cmake --preset mingw
	cmake --build --preset mingw -j $(JOBS)

test: build build-windows
	ctest --preset release -j $(JOBS)
	ctest --preset mingw -j $(JOBS)

clean:
	rm -rf build
