"""Checks the program's JSON documents and progress events against the
schemas shipped in schema/, with Debian's python3-jsonschema.

Usage: schema_check.py SCHEMA_DIR < jobs
Each input line is a JSON object {"schema": FILE, "text": DOCUMENT}. Every
problem is printed on its own line; the exit status is 0 when there is none.
"""
import json
import pathlib
import sys

from jsonschema import Draft202012Validator, RefResolver


def main() -> int:
    folder = pathlib.Path(sys.argv[1])
    store, by_file = {}, {}
    for path in sorted(folder.glob("*.schema.json")):
        schema = json.loads(path.read_text(encoding="utf-8"))
        Draft202012Validator.check_schema(schema)
        store[schema["$id"]] = schema
        by_file[path.name] = schema
    problems = 0
    for number, line in enumerate(sys.stdin, 1):
        job = json.loads(line)
        schema = by_file.get(job["schema"])
        if schema is None:
            print(f"job {number}: no schema {job['schema']}")
            problems += 1
            continue
        try:
            doc = json.loads(job["text"])
        except ValueError as e:
            print(f"job {number} ({job['schema']}): not JSON: {e}: {job['text'][:200]!r}")
            problems += 1
            continue
        resolver = RefResolver(schema["$id"], schema, store=store)
        validator = Draft202012Validator(schema, resolver=resolver)
        for error in sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path)):
            where = "/".join(str(p) for p in error.absolute_path) or "(top)"
            print(f"job {number} ({job['schema']}): at {where}: {error.message[:300]}")
            problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
