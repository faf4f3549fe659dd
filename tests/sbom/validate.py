#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the xyz authors
# SPDX-License-Identifier: MIT
"""Validates CycloneDX 1.6 JSON documents against the CycloneDX project's
own schemas, which lie beside this script in schema/, strictly: the 1.6
schema admits no property it does not define, and every format that the
schemas use is checked, or the validation fails.

Usage: validate.py FILE...
"""

import datetime
import json
import pathlib
import re
import sys

import jsonschema

SCHEMAS = pathlib.Path(__file__).resolve().with_name("schema")
BOM_SCHEMA = "bom-1.6.SNAPSHOT.schema.json"
# The schemas refer to each other by these names, relative to their $id.
SCHEMA_BASE = "http://cyclonedx.org/schema/"

# RFC 3339, section 5.6; jsonschema checks date-time only with a package
# that Debian 12 does not have.
RFC_3339 = re.compile(r"\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})")


def is_date_time(value):
    if not isinstance(value, str):
        return True
    if not RFC_3339.fullmatch(value):
        return False
    try:
        datetime.datetime.fromisoformat(value.upper().replace("Z", "+00:00"))
    except ValueError:
        return False
    return True


def formats_in(node):
    if isinstance(node, dict):
        if isinstance(node.get("format"), str):
            yield node["format"]
        for value in node.values():
            yield from formats_in(value)
    elif isinstance(node, list):
        for value in node:
            yield from formats_in(value)


def make_validator():
    store = {SCHEMA_BASE + path.name: json.loads(path.read_text(encoding="utf-8"))
             for path in SCHEMAS.glob("*.schema.json")}
    schema = store[SCHEMA_BASE + BOM_SCHEMA]
    checker = jsonschema.FormatChecker()
    checker.checks("date-time")(is_date_time)
    unchecked = sorted({f for s in store.values() for f in formats_in(s)} - set(checker.checkers))
    if unchecked:
        sys.exit(f"no checker for the formats {', '.join(unchecked)}: install python3-rfc3987")
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    resolver = jsonschema.RefResolver(SCHEMA_BASE + BOM_SCHEMA, schema, store=store)
    return validator_class(schema, resolver=resolver, format_checker=checker)


def main(paths):
    validator = make_validator()
    invalid = 0
    for path in paths:
        with open(path, encoding="utf-8") as file:
            document = json.load(file)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        if errors:
            invalid += 1
            print(f"{path}: not valid CycloneDX 1.6 JSON:", file=sys.stderr)
            for error in errors:
                where = "/".join(str(p) for p in error.absolute_path)
                print(f"  at /{where}: {error.message}", file=sys.stderr)
        else:
            print(f"{path}: valid CycloneDX 1.6 JSON (strict)")
    return 0 if paths and not invalid else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
