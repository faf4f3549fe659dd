# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# The variables of .ci/run and .ci/lib.sh ($scratch, $keys and the rest)
# are set where .ci/run sources this.
# shellcheck disable=SC2154
# The CI stage vex, which .ci/run sources.

stage_vex() {
  # The archive's newer versions of every locked package and of the Windows
  # toolchain's packages, as the Windows SBOM names them: every CVE that
  # their changelogs name must have its statement in
  # packaging/vulnerabilities.toml, each row must answer one, and no newer
  # locked version may be served whole, for then the lock moves. The
  # windows stage made the SBOM; made here if it is not there.
  echo '== the VEX table against the newer versions of the linked packages'
  local sbom
  newest() { find build/windows -maxdepth 1 -name 'xyz-*-win32.cdx.json' -printf '%T@ %p\n' 2>/dev/null |
             sort -rn | head -n 1 | cut -d' ' -f2-; }
  sbom=$(newest || true)
  if [ -z "$sbom" ]; then
    cmake --preset windows && cmake --build --preset windows && cpack --preset windows
    sbom=$(newest)
  fi
  PYTHONPATH=tools /usr/bin/python3 -B -m debian_sysroot --lock packaging/debian-lock.toml newer \
    --table packaging/vulnerabilities.toml --sbom "$sbom"
}
