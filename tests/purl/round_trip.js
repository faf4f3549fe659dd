// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT
// Reads a JSON list of purls on standard input and writes, for each, what
// packageurl-js parses of it and its canonical string again, or the error.
const { PackageURL } = require("packageurl-js");

let input = "";
process.stdin.on("data", (chunk) => (input += chunk));
process.stdin.on("end", () => {
  const parsed = JSON.parse(input).map((purl) => {
    try {
      const p = PackageURL.fromString(purl);
      return { canonical: p.toString(), type: p.type, namespace: p.namespace, name: p.name,
               version: p.version, qualifiers: p.qualifiers, subpath: p.subpath };
    } catch (error) {
      return { error: String(error) };
    }
  });
  process.stdout.write(JSON.stringify(parsed));
});
