#!/usr/bin/env bash
# Installs what building, running and testing Dovira needs on Debian 12, then the page's npm packages.
# Usage: scripts/install-deps.sh [--test]   (--test adds the browser, driver and display tools for tests)
set -euo pipefail
cd "$(dirname "$0")/.."

build_pkgs=(build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  libayatana-appindicator3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev brotli
  nlohmann-json3-dev libgtest-dev ca-certificates nodejs npm xvfb xauth dbus-x11 at-spi2-core
  fonts-crosextra-carlito)
test_pkgs=(chromium webkit2gtk-driver xdotool x11-utils imagemagick openbox python3-dbusmock procps
  hyperfine libreoffice-calc-nogui faketime libreoffice-writer-nogui python3-docx libxml2-utils poppler-utils minisign openssl
  libreoffice-impress-nogui unzip pulseaudio pulseaudio-utils gstreamer1.0-plugins-good)

want=("${build_pkgs[@]}")
[ "${1:-}" = "--test" ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A node from elsewhere (for example /usr/local) serves as well as Debian's.
if command -v node >/dev/null && command -v npm >/dev/null; then
  tmp=(); for p in "${missing[@]}"; do [ "$p" = nodejs ] || [ "$p" = npm ] || tmp+=("$p"); done
  missing=("${tmp[@]+"${tmp[@]}"}")
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -o DPkg::Lock::Timeout=600 -qq
  apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
