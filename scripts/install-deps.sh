#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need.
# Does nothing when everything is already there.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6printsupport6 libgl-dev qt6-translations-l10n
  libsqlite3-dev libminizip-dev zlib1g-dev libpugixml-dev libcurl4-openssl-dev libssl-dev libfreexl-dev libexpat1-dev libgsf-1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  arj 7zip libarchive-tools unzip zip
  python3 python3-dbfread python3-dbf python3-openpyxl python3-pyftpdlib locales
  poppler-utils fonts-dejavu-core xvfb xauth libxml2-utils
  libreoffice-calc-nogui libreoffice-writer-nogui
  dbus-daemon gnome-keyring
)
missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
