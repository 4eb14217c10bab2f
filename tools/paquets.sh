#!/usr/bin/env bash
# Installs, from Debian's packages, what a group of the project's commands
# needs and the machine lacks; does nothing when all is there.
#
#     tools/paquets.sh construction [unitaires] [tests] [windows] [windows64] [analyse] [paquet] [bench]
#
# Needs root (apt-get) only when something is missing; otherwise it says in
# one line what to install.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

declare -A groupes=(
    # The program alone: make run needs no more.
    [construction]="cmake make g++ nlohmann-json3-dev"
    # The unit tests: GoogleTest, and Python for the documentation's check.
    [unitaires]="libgtest-dev python3"
    # librsvg2-bin: rsvg-convert renders the charts the black-box tests check;
    # prometheus (promtool) checks the --metriques files, and the tests start
    # prometheus-node-exporter themselves on 127.0.0.1 to read them back.
    [tests]="libgtest-dev python3 util-linux mount librsvg2-bin prometheus prometheus-node-exporter"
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
# Services that packages would start at once (prometheus on :9090,
# node_exporter on :9100, on every address) are not started: a policy-rc.d
# refuses it for the install's length, where none is there already.
politique=/usr/sbin/policy-rc.d
if [ ! -e "$politique" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$politique"
    chmod 755 "$politique"
    trap 'rm -f "$politique"' EXIT
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${manquants[@]}"
# Nor at the next boot, where systemd runs.
if [ -d /run/systemd/system ]; then
    for service in prometheus prometheus-node-exporter; do
        if printf '%s\n' "${manquants[@]}" | grep -qx "$service"; then
            systemctl disable --now "$service" >/dev/null 2>&1 || true
        fi
    done
fi
