#!/usr/bin/env python3
"""Tests of vek-qmlcheck: its resource listing, what `create` counts as a warning and its exit
status, its options, and the test runner.

    qmlcheck_test.py VEK_QMLCHECK BUILT_IMAGES_DIR

Runs under an X server (Xvfb); BUILT_IMAGES_DIR holds the PNG files the build drew, against
which the listed sizes are checked.
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

QMLCHECK = None
IMAGES = None


def run(*args, env=None):
    result = subprocess.run([QMLCHECK, *args], capture_output=True, text=True, timeout=60,
                            env=env)
    return result.returncode, result.stdout, result.stderr


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24])


class Folder:
    """A temporary folder with the given files."""

    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        for name, text in files.items():
            path = os.path.join(self.dir.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)

    def path(self, name=""):
        return os.path.join(self.dir.name, name)


class Case(unittest.TestCase):
    def folder(self, files):
        folder = Folder(files)
        self.addCleanup(folder.dir.cleanup)
        return folder


class ListTest(unittest.TestCase):
    def test_everyViewerResourceSortedWithImageSizes(self):
        status, out, _ = run("list")
        self.assertEqual(status, 0)
        lines = out.splitlines()
        paths = [line.split("\t")[0] for line in lines]
        self.assertEqual(paths, sorted(paths))
        for document in (":/QuendaText.qml", ":/FloatingItem.qml", ":/QuendaIconButtonGroup.qml",
                         ":/QuendaFlyInNotification.qml", ":/qml/main_win.qml"):
            self.assertIn(document, paths)
        self.assertFalse([p for p in paths if p.startswith(":/qt-project.org/")],
                         "Qt's own resources are left out")
        images = [line for line in lines if line.startswith(":/images/")]
        self.assertGreater(len(images), 100)
        for line in images:
            path, size = line.split("\t")
            built = os.path.join(IMAGES, os.path.basename(path))
            width, height = png_size(built)
            self.assertEqual(size, f"{width}x{height}", path)
        self.assertIn(":/images/icon-dialog-radiobutton@2x.png\t30x30", lines)
        for line in lines:
            if not line.endswith(".png") and "\t" not in line:
                continue
            self.assertTrue(line.split("\t")[0].endswith(".png"), "only images carry a size")


class CreateTest(Case):
    def test_exitStatusAndMessages(self):
        cases = [
            # name, document text, status, lines expected on stderr
            ("clean", "import QtQuick 2.4\nItem { width: 10; height: 10 }\n", 0, []),
            ("console output is not a warning",
             "import QtQuick 2.4\nItem { Component.onCompleted: console.log('hello') }\n",
             0, ["debug: ", "hello"]),
            ("console warning", "import QtQuick 2.4\nItem { Component.onCompleted: console.warn('careful') }\n",
             1, ["warning: ", "careful"]),
            ("binding error",
             "import QtQuick 2.4\nItem { property int n: missingName + 1 }\n",
             1, ["warning: ", "ReferenceError: missingName is not defined"]),
            ("image that cannot be opened",
             "import QtQuick 2.4\nImage { source: 'qrc:/images/no-such-image.png' }\n",
             1, ["warning: ", "Cannot open"]),
            ("component used before it is ready",
             "import QtQuick 2.4\nItem { Component.onCompleted: "
             "Qt.createComponent('missing.qml').createObject(null) }\n",
             1, ["warning: QQmlComponent: Component is not ready"]),
            ("syntax error", "import QtQuick 2.4\nItem { width: }\n", 2, ["warning: ", "Expected token"]),
            ("missing module", "import NoSuchModule 1.0\nItem {}\n", 2,
             ['module "NoSuchModule" is not installed']),
        ]
        for name, text, status, expected in cases:
            with self.subTest(name):
                folder = self.folder({"doc.qml": text})
                got, _, err = run("create", "--wait", "100", folder.path("doc.qml"))
                self.assertEqual(got, status, err)
                for part in expected:
                    self.assertIn(part, err)

    def test_platformNoticesDoNotCount(self):
        env = dict(os.environ)
        env.pop("XDG_RUNTIME_DIR", None)
        status, _, err = run("create", "--wait", "0", "qrc:/QuendaText.qml", env=env)
        self.assertEqual(status, 0, err)
        self.assertIn("note: QStandardPaths: XDG_RUNTIME_DIR not set", err)

    def test_usageErrorsAndMissingDocuments(self):
        for args in (["create"], ["create", "--wait", "soon", "x.qml"], ["create", "--bogus", "x.qml"],
                     ["create", "a.qml", "b.qml"], ["create", "qrc:/NoSuchDocument.qml"],
                     ["frobnicate"], []):
            with self.subTest(" ".join(args)):
                status, _, err = run(*args)
                self.assertEqual(status, 2, err)

    def test_waitRunsTheDocumentThatLong(self):
        folder = self.folder({"late.qml": "import QtQuick 2.4\nItem {\n"
                         "  Timer { running: true; interval: 300; onTriggered: console.warn('late') }\n}\n"})
        # Margins for a busy machine: QML timers run on the animation clock.
        for wait, status in (("0", 0), ("3000", 1)):
            with self.subTest(wait):
                got, _, err = run("create", "--wait", wait, folder.path("late.qml"))
                self.assertEqual(got, status, err)

    def test_grabShowsTheItemOrTheWindowAtItsSize(self):
        folder = self.folder({
            "item.qml": "import QtQuick 2.4\nRectangle { width: 50; height: 40; color: 'red' }\n",
            "window.qml": "import QtQuick 2.4\nimport QtQuick.Window 2.2\n"
                          "Window { visible: true; width: 123; height: 45; color: 'blue' }\n",
        })
        for name, size in (("item.qml", (50, 40)), ("window.qml", (123, 45))):
            with self.subTest(name):
                grab = folder.path(name + ".png")
                status, _, err = run("create", "--wait", "200", "--grab", grab, folder.path(name))
                self.assertEqual(status, 0, err)
                self.assertEqual(png_size(grab), size)
        status, _, _ = run("create", "--wait", "0", "--grab", folder.path("none.png"),
                           folder.path("item.qml").replace("item.qml", "nothing.qml"))
        self.assertEqual(status, 2)

    def test_importPathsAndViewerTypes(self):
        folder = self.folder({
            "modules/Probe/qmldir": "module Probe\nProbe 1.0 Probe.qml\n",
            "modules/Probe/Probe.qml": "import QtQuick 2.4\nItem {}\n",
            "probe.qml": "import QtQuick 2.4\nimport Probe 1.0\nProbe {}\n",
            "viewer.qml": "import QtQuick 2.4\nimport TextFileLoader 1.0\nItem {\n"
                          "  TextFileLoader { fileName: ':/legal_notice.txt' }\n"
                          "  Component.onCompleted: if (typeof guideHelper !== 'object') console.warn('no guide')\n}\n",
        })
        cases = [
            (["--import", folder.path("modules")], "probe.qml", 0),
            ([], "probe.qml", 2),
            (["--viewer-types"], "viewer.qml", 0),
            ([], "viewer.qml", 2),
        ]
        for options, document, status in cases:
            with self.subTest(" ".join(options) + " " + document):
                got, _, err = run("create", "--wait", "0", *options, folder.path(document))
                self.assertEqual(got, status, err)

    def test_surfaceFormat(self):
        # The profile is known once the scene graph has its context, which a busy machine can
        # take a while to make: asked until then, told once, and the run waits generously.
        folder = self.folder({"profile.qml": "import QtQuick 2.8\nItem { id: r; width: 10; height: 10\n"
                         "  property bool told: false\n"
                         "  Timer { running: !r.told; interval: 50; repeat: true\n"
                         "    onTriggered: if (r.GraphicsInfo.api !== GraphicsInfo.Unknown) { r.told = true;\n"
                         "      console.log('core ' + (r.GraphicsInfo.profile === GraphicsInfo.OpenGLCoreProfile)) } }\n}\n"})
        for options, core in (([], "true"), (["--default-format"], "false")):
            with self.subTest(" ".join(options) or "viewer format"):
                status, _, err = run("create", "--wait", "4000", *options, folder.path("profile.qml"))
                self.assertEqual(status, 0, err)
                self.assertIn("core " + core, err)


class TestRunnerTest(Case):
    def test_runsQuickTestsWithTheViewerSetUp(self):
        case = ("import QtQuick 2.8\nimport QtTest 1.1\nimport \"qrc:/\"\n"
                "TestCase {{ name: \"Probe\"; width: 10; height: 10; visible: true; when: windowShown\n"
                "  function test_probe() {{ {body} }}\n}}\n")
        folder = self.folder({
            "passing/tst_probe.qml": case.format(
                body="compare(Qt.application.name, 'Vek-Viewer'); "
                     "compare(GraphicsInfo.profile, GraphicsInfo.OpenGLCoreProfile)"),
            "failing/tst_probe.qml": case.format(body="compare(1, 2)"),
        })
        for name, passes in (("passing", True), ("failing", False)):
            with self.subTest(name):
                status, out, err = run("test", "-input", folder.path(name))
                self.assertEqual(status == 0, passes, out + err)
                self.assertIn("Probe::test_probe()", out)


if __name__ == "__main__":
    QMLCHECK, IMAGES = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]], verbosity=2)
