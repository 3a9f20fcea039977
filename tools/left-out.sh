#!/bin/sh
# Reports what the configure in build directory $1 left out for want of
# Debian packages (its left-out.txt, one "NAME: PACKAGES" a line), with the
# command that brings them. Status 1 when anything was left out.
build=${1:-build}
list="$build/left-out.txt"
[ -s "$list" ] || exit 0

echo "Left out of this build, for want of Debian packages:"
packages=""
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  name=${entry%%:*}
  needs=${entry#*:}
  echo "  $name (needs${needs})"
  for package in $needs; do
    case " $packages " in
      *" $package "*) ;;
      *) packages="$packages $package" ;;
    esac
  done
done < "$list"
sudo="sudo "
[ "$(id -u)" -eq 0 ] && sudo=""
echo "To build them: ${sudo}apt-get install${packages}"
echo "then run the same make command again."
exit 1
