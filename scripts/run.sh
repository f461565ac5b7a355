#!/usr/bin/env bash
# Sets up (packages, build) and starts Vornex. Packages are installed only while some are missing, so
# a later start needs no root and no network; the build is redone only where something changed. The
# build goes to VX_BUILD_DIR (build/), as VX_BUILD_TYPE (RelWithDebInfo), as scripts/setup.sh takes them.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VX_BUILD_DIR:-$here/build}"
# Only what the program runs, and a compiler's new warning does not stop the build (scripts/test.sh
# builds the rest into the same folder, with the same flags, and fails on a warning).
VX_BUILD_DIR="$build" VX_BUILD_TARGET=vx_runtime VX_CMAKE_ARGS="-DVX_WERROR=OFF" bash "$here/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Vornex needs a display and none is set (DISPLAY is empty); start it under one, e.g. xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
exec "$build/bin/Vornix" "$@"
