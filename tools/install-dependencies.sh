#!/usr/bin/env bash
# Brings the Debian packages that the build, the tests and the companion
# programs need. The one list of them is here; `make demo`, `make test` and
# .ci/run all call this script before configuring.
#
# Missing packages are installed with apt-get as root, or through `sudo -n`
# when that needs no password. When they cannot be installed, one
# `apt-get install` line says what to run, and the build goes on with what
# it can make; the script itself never fails the build.
#
# SEG2TAV_NO_INSTALL=1   only report what is missing, install nothing
# SEG2TAV_PACKAGES="..." check these packages instead of the list below
set -u

packages=(
  cmake make g++                          # the converter
  pkg-config libcairo2-dev                # tavinfo and its plots
  python3-segyio segyio-bin               # tav2segy's checks
  libgtest-dev python3                    # the tests
  man-db groff-base                       # the man page tests
  valgrind util-linux strace              # memory and fault tests
  libbenchmark-dev                        # make bench
  clang libclang-rt-14-dev                # make fuzz and the sanitizer builds
  g++-mingw-w64-x86-64-posix wine64       # make windows and its tests under Wine
  dpkg-dev lintian unzip                  # make package and its check
)
if [ -n "${SEG2TAV_PACKAGES:-}" ]; then
  read -r -a packages <<< "$SEG2TAV_PACKAGES"
fi

if ! command -v dpkg-query > /dev/null 2>&1; then
  echo "Not a Debian system: install these packages (or their equivalents) yourself: ${packages[*]}"
  exit 0
fi

missing_packages() {
  local package
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$package" 2> /dev/null | grep -q "install ok installed" ||
      printf '%s\n' "$package"
  done
}

mapfile -t missing < <(missing_packages)
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
reason=""
if [ "${SEG2TAV_NO_INSTALL:-}" = 1 ]; then
  reason="SEG2TAV_NO_INSTALL=1"
elif [ "$(id -u)" -eq 0 ]; then
  :
elif command -v sudo > /dev/null 2>&1 && sudo -n true > /dev/null 2>&1; then
  as_root=(sudo -n)
else
  reason="not root, and sudo asks for a password"
fi

if [ -z "$reason" ]; then
  echo "Installing the missing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_options=(-o DPkg::Lock::Timeout=120)
  # Without fresh lists the install may still succeed from the old ones.
  "${as_root[@]}" apt-get "${apt_options[@]}" update < /dev/null ||
    echo "The update of the package lists failed; installing from the lists at hand"
  # A package the archive does not know would make apt refuse the others too.
  known=()
  for package in "${missing[@]}"; do
    if apt-cache show "$package" > /dev/null 2>&1; then
      known+=("$package")
    else
      echo "The package archive has no package $package"
    fi
  done
  if [ ${#known[@]} -gt 0 ]; then
    "${as_root[@]}" apt-get "${apt_options[@]}" install -y --no-install-recommends "${known[@]}" < /dev/null ||
      echo "The install by apt-get failed"
  fi
  mapfile -t missing < <(missing_packages)
  [ ${#missing[@]} -eq 0 ] && exit 0
  reason="the install did not bring them"
fi

sudo_prefix="sudo "
[ "$(id -u)" -eq 0 ] && sudo_prefix=""
echo "Missing Debian packages (${reason}): ${missing[*]}"
echo "To install them: ${sudo_prefix}apt-get install ${missing[*]}"
echo "Going on with what can be built without them."
exit 0
