#!/usr/bin/env python3
"""Creates every document of the camera views and the further control sets, as the viewer's QML
engine would, and fails on any QML warning.

    sweep_qml_documents.py --qmlcheck VEK_QMLCHECK --standins DIR --fixtures DIR
                           --must-sweep FILE.qrc... --table FILE.tsv...

Each table row names a document, the fixture it is created in and extra options of
`vek-qmlcheck create`:

    # document                fixture            options
    qrc:/QuendaText.qml       -
    qrc:/ViewControls.qml     RemoteCameraHost   --wait 1500

The fixture "-" creates the document on its own; any other name is a QML file of the fixtures
folder whose root takes the document as `fixtureDocument` and creates it in its own context,
where the camera host's names are found. Every row must create its document without a warning
with the host modules' stand-ins on the import path. Every document listed in a --must-sweep
resource file needs at least one row. A document that imports one of the host's modules (JOV,
QuendaView, CaptureDevice) must, without the stand-ins, fail to be created with the engine
saying that the module is not installed: the viewer never provides them.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

HOST_MODULES = ("JOV", "QuendaView", "CaptureDevice")
HOST_IMPORT = re.compile(r"^\s*import\s+(%s)\s" % "|".join(HOST_MODULES), re.MULTILINE)
# Enough for a few frames, the documents' start-up timers and their first animations.
DEFAULT_WAIT_MS = "300"
STATUS_TEXT = {0: "created", 1: "created with warnings", 2: "not created"}


def qrc_documents(path):
    """Maps each QML document of a .qrc file to its source file: {"qrc:/X.qml": "/src/X.qml"}."""
    documents = {}
    for resource in ET.parse(path).getroot().iter("qresource"):
        prefix = resource.get("prefix", "/").strip("/")
        for entry in resource.iter("file"):
            name = entry.get("alias") or entry.text.strip()
            if not name.endswith(".qml"):
                continue
            resource_path = "/".join(p for p in (prefix, name) if p)
            documents["qrc:/" + resource_path] = os.path.join(os.path.dirname(path), entry.text.strip())
    return documents


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) < 2:
                raise SystemExit(f"{path}:{number}: a row needs a document and a fixture")
            document = fields[0]
            if document.startswith(":/"):
                document = "qrc" + document
            rows.append({"document": document, "fixture": fields[1], "options": fields[2:],
                         "where": f"{path}:{number}"})
    return rows


def wrapper_for(row, fixtures, folder):
    """A document that creates the row's document inside its fixture."""
    path = os.path.join(folder, f"sweep_{row['index']}.qml")
    fixtures_url = "file://" + os.path.abspath(fixtures)
    with open(path, "w", encoding="utf-8") as f:
        f.write(f'import QtQuick 2.4\nimport "{fixtures_url}"\n'
                f'{row["fixture"]} {{ fixtureDocument: "{row["document"]}" }}\n')
    return path


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=120)
    return result.returncode, result.stderr


def check_row(row, args, folder):
    target = row["document"] if row["fixture"] == "-" else wrapper_for(row, args.fixtures, folder)
    command = [args.qmlcheck, "create", "--import", args.standins, "--wait", DEFAULT_WAIT_MS]
    command += row["options"] + [target]
    status, output = run(command)
    if status == 0:
        return None
    where = f"{row['where']}: {row['document']} in {row['fixture']}"
    return f"{where}: {STATUS_TEXT.get(status, status)}\n{indent(output)}"


def check_without_standins(document, source, args):
    with open(source, encoding="utf-8") as f:
        modules = HOST_IMPORT.findall(f.read())
    if not modules:
        return None
    status, output = run([args.qmlcheck, "create", "--wait", "0", document])
    reported = [m for m in modules if f'module "{m}" is not installed' in output]
    if status == 2 and reported:
        return None
    return (f"{document} imports {', '.join(modules)}: without the stand-ins it should not be "
            f"created and the engine should say the module is not installed "
            f"({STATUS_TEXT.get(status, status)})\n{indent(output)}")


def indent(text):
    lines = [l for l in text.splitlines() if not l.startswith("note: ")]
    return "".join("    " + l + "\n" for l in lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qmlcheck", required=True)
    parser.add_argument("--standins", required=True)
    parser.add_argument("--fixtures", required=True)
    parser.add_argument("--must-sweep", nargs="*", default=[])
    parser.add_argument("--table", nargs="+", required=True)
    args = parser.parse_args()

    rows = [row for table in args.table for row in read_table(table)]
    for index, row in enumerate(rows):
        row["index"] = index
    required = {}
    for qrc in args.must_sweep:
        required.update(qrc_documents(qrc))
    failures = [f"{document}: no row in the sweep tables ({', '.join(args.table)})"
                for document in sorted(required) if document not in {r["document"] for r in rows}]

    # Two documents at a time: each run is mostly start-up and waiting.
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        results = list(pool.map(lambda row: check_row(row, args, folder), rows))
        results += list(pool.map(lambda item: check_without_standins(*item, args),
                                 sorted(required.items())))
    failures += [r for r in results if r]

    print(f"{len(rows)} rows, {len(required)} documents that must be swept")
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
