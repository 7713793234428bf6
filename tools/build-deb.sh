#!/usr/bin/env bash
# Builds the Debian packages wumbleton and wumbleton-server from the work tree, outside it: the tracked files
# are copied to OUTDIR/src/wumbleton-VERSION (default OUTDIR: build/deb), dpkg-buildpackage builds there, and
# the .deb files land in OUTDIR/src, checked by lintian. Needs dpkg-dev, debhelper and lintian (not needed by
# ./test): as root it installs the missing ones; dpkg-buildpackage names any missing build dependency.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$root/build/deb}")
jobs=${JOBS:-6}

missing=()
for pkg in dpkg-dev debhelper lintian fakeroot; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true) == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "build-deb: please install ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
src="$out/src/wumbleton-$version"
rm -rf "$out/src"
mkdir -p "$src"
git -C "$root" ls-files -z --cached --others --exclude-standard | (cd "$root" && xargs -0 cp --parents -t "$src" 2>/dev/null || true)
cd "$src"
dpkg-buildpackage -us -uc -b -j"$jobs" 2>&1 | tee "$out/dpkg-buildpackage.log"
cd "$out/src"
lintian --info --display-info --pedantic ./*.changes 2>&1 | tee "$out/lintian.log"
if grep -q '^E: ' "$out/lintian.log"; then
  echo "build-deb: lintian found errors" >&2
  exit 1
fi
ls -l "$out"/src/*.deb
