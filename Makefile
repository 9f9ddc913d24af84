# The two entry points of the project. Each installs what it needs first.
JOBS ?= $(shell nproc)

.PHONY: setup build build-windows test demo demo-sound ofx install-ofx package frei0r install-frei0r clean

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

# The renderer's demo: the built-in test card rippled by a pulse animated over three
# seconds, 90 frames and a contact sheet in out/demo/.
DEMO_DIR := out/demo
DEMO_PULSE := 0:0,0.25:100,0.5:0,1:0,1.25:-100,1.5:0,2:0,2.25:100,2.5:0

demo: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target undulor-render
	mkdir -p $(DEMO_DIR)
	build/release/bin/undulor-render --demo --frames 0-89 --pulse '$(DEMO_PULSE)' \
	  -o '$(DEMO_DIR)/frame_####.png' --contact-sheet $(DEMO_DIR)/contact-sheet.png
	@echo "demo: frames $(DEMO_DIR)/frame_0000.png to frame_0089.png, contact sheet $(DEMO_DIR)/contact-sheet.png"

# The test card rippled on the beats of a click track made here (nothing is downloaded):
# out/demo/rings.mp4, with the clicks.
demo-sound: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target undulor-render undulor-click-track
	mkdir -p $(DEMO_DIR)
	build/release/bin/undulor-click-track --bpm 120 --seconds 4 $(DEMO_DIR)/click.m4a
	build/release/bin/undulor-render --demo --frames 0-119 --pulse-audio $(DEMO_DIR)/click.m4a \
	  -o $(DEMO_DIR)/rings.mp4
	@echo "demo-sound: $(DEMO_DIR)/rings.mp4, rippled to $(DEMO_DIR)/click.m4a"

# The OpenFX plug-in for both systems: build/ofx/Undulor.ofx.bundle, the Linux and the
# Windows binaries side by side.
ofx: build build-windows
	cmake -DLINUX_BUNDLE=build/release/ofx/Undulor.ofx.bundle -DWINDOWS_BUNDLE=build/mingw/ofx/Undulor.ofx.bundle \
	  -DOUT=build/ofx -P cmake/AssembleOfxBundle.cmake

# Into ~/OFX/Plugins (hosts search it when OFX_PLUGIN_PATH names it), or PREFIX.
install-ofx: ofx
	cmake -DBUNDLE=build/ofx/Undulor.ofx.bundle -DPREFIX="$(or $(PREFIX),$(HOME)/OFX/Plugins)" \
	  -P cmake/InstallOfx.cmake

# What users receive: dist/Undulor-VERSION-win64.zip, the Windows module and its install
# note, and dist/Undulor-VERSION-ofx.zip, the OpenFX bundle and its install note.
package: build-windows ofx
	cmake -DMODULE=build/mingw/bin/Undulor.aex -DSOURCE_DIR=$(CURDIR) -DOUT_DIR=$(CURDIR)/dist \
	  -P cmake/PackageWindows.cmake
	cmake -DBUNDLE=build/ofx/Undulor.ofx.bundle -DSOURCE_DIR=$(CURDIR) -DOUT_DIR=$(CURDIR)/dist \
	  -P cmake/PackageOfx.cmake

# The frei0r filter for ffmpeg, MLT (Shotcut, Kdenlive) and GStreamer: build/frei0r/undulor.so.
frei0r: setup
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target undulor_frei0r
	cmake -E make_directory build/frei0r
	cmake -E copy build/release/frei0r-1/undulor.so build/frei0r/undulor.so
	@echo "frei0r: build/frei0r/undulor.so"

# The filter where the hosts look for it (~/.frei0r-1/lib, or PREFIX/lib/frei0r-1) and its
# effect description where Kdenlive looks (~/.local/share/kdenlive/effects, or
# PREFIX/share/kdenlive/effects).
install-frei0r: frei0r
	cmake -DFILTER=build/frei0r/undulor.so -DKDENLIVE_XML=frei0r/kdenlive/frei0r_undulor.xml \
	  -DPREFIX='$(PREFIX)' -P cmake/InstallFrei0r.cmake

clean:
	rm -rf build dist
