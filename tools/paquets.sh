#!/usr/bin/env bash
# Installs, from Debian's packages, what a group of the project's commands
# needs and the machine lacks; does nothing when all is there.
#
#     tools/paquets.sh construction [tests] [windows] [windows64] [analyse] [paquet] [bench]
#
# Needs root (apt-get) only when something is missing; otherwise it says in
# one line what to install.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

declare -A groupes=(
    [construction]="cmake make g++ nlohmann-json3-dev"
    # librsvg2-bin: rsvg-convert renders the charts the black-box tests check.
    [tests]="libgtest-dev python3 util-linux mount librsvg2-bin"
    # The Windows executable: cross-built for 32-bit x86, tested under 32-bit
    # Wine; its unit tests are built from GoogleTest's sources.
    [windows]="g++-mingw-w64-i686 wine wine32:i386 googletest"
    # Where the kernel runs no 32-bit program, the same sources as a 64-bit
    # build under wine64.
    [windows64]="g++-mingw-w64-x86-64-posix wine64 googletest"
    # Fuzzing and static analysis.
    [analyse]="clang libclang-rt-dev clang-tidy clang-format cppcheck"
    # The Debian package: dpkg-shlibdeps for its dependencies, man and mandoc
    # to check its manual page.
    [paquet]="dpkg-dev man-db groff-base mandoc"
    # The reference load of the benchmark.
    [bench]="stress-ng"
)

manquants=()
for groupe in "$@"; do
    [ -n "${groupes[$groupe]+x}" ] || { echo "paquets.sh: unknown group $groupe" >&2; exit 2; }
    for paquet in ${groupes[$groupe]}; do
        dpkg-query -W -f='${Status}' "$paquet" 2>/dev/null | grep -q 'install ok installed' || manquants+=("$paquet")
    done
done
[ ${#manquants[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages; as root: apt-get install ${manquants[*]}" >&2
    exit 1
fi
if printf '%s\n' "${manquants[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${manquants[@]}"
