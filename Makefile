# The two entry points of the project. Each installs what it needs first.
JOBS ?= $(shell nproc)

.PHONY: setup build test demo clean

setup:
	scripts/setup

build: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

test: build
	ctest --preset release -j $(JOBS)

clean:
	rm -rf build
