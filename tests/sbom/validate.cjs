// SPDX-FileCopyrightText: 2026 the xyz authors
// SPDX-License-Identifier: MIT

// Validates CycloneDX 1.6 JSON documents against the schema, in strict mode
// (no property the schema does not define), with the CycloneDX project's
// own library. Usage: node validate.cjs FILE...
'use strict';
const fs = require('node:fs');
const { Validation } = require('@cyclonedx/cyclonedx-library');

// The library names each CycloneDX version by its number.
const version = '1.6';

async function main(paths) {
  let invalid = 0;
  for (const path of paths) {
    const validator = new Validation.JsonStrictValidator(version);
    const errors = await validator.validate(fs.readFileSync(path, 'utf8'));
    if (errors === null) {
      console.log(`${path}: valid CycloneDX ${version} JSON (strict)`);
    } else {
      invalid += 1;
      console.error(`${path}: not valid CycloneDX ${version} JSON:`);
      console.error(JSON.stringify(errors, null, 2));
    }
  }
  return paths.length > 0 && invalid === 0;
}

main(process.argv.slice(2)).then(
  (ok) => process.exit(ok ? 0 : 1),
  (error) => {
    console.error(error);
    process.exit(1);
  });
