# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Run by .ci/stages/apt_repository.sh in a network namespace of its own,
# with loopback alone: serves the chroot ROOT's /srv/www over HTTP on
# 127.0.0.1, at the URL that xyz.sources names, while apt in the chroot
# of RELEASE checks the repository of VERSION (tests/apt_repository).
#
#   bash -euo pipefail .ci/chroot/apt-served.sh ROOT RELEASE VERSION
set -euo pipefail
# shellcheck source=.ci/debian-chroot
source .ci/debian-chroot
ip link set lo up
/usr/bin/python3 -m http.server -b 127.0.0.1 -d "$1/srv/www" 80 >"$1/srv/xyz-apt/http.log" 2>&1 &
trap 'kill $!' EXIT
for _ in $(seq 100); do (echo >/dev/tcp/127.0.0.1/80) 2>/dev/null && break; sleep 0.1; done
debian_run "$2" "bash /srv/xyz-apt/apt_check.sh /srv/xyz-apt/variants /srv/xyz-apt/KEYS $3"
