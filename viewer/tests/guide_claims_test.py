#!/usr/bin/env python3
"""The user guide promises only what the program does.

  guide_claims_test.py SOURCE_ROOT

- Opening a file "from the desktop" needs a desktop entry, which only an installed .desktop file
  gives: without one in the sources, the guide may not offer it.
- Clips with spatial sound play (the viewer's spatial-audio test plays one): the guide may not
  say that they do not.
- The View menu's keys are read from the settings group `shortcuts` of the main window and never
  written: while nothing writes them, the guide may not say the keys are kept in the settings
  file, and every key name it shows for the `[shortcuts]` section must be one the main window
  declares (the viewer deletes the others at start).
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
guide = (root / "viewer/guide/index.html").read_text(encoding="utf-8")
text = re.sub(r"<[^>]+>", "", guide)
text = re.sub(r"\s+", " ", text)
failures = []

skipped = {"build", ".git"}
desktop_entries = [p for p in root.rglob("*.desktop")
                   if not skipped.intersection(p.relative_to(root).parts)]
if not desktop_entries and re.search(r"from the desktop", text, re.IGNORECASE):
    failures.append("offers opening files from the desktop, but no desktop entry is installed")

spatial_plays = (root / "viewer/tests/play_item_spatial_test.cpp").exists()
denial = re.search(r"spatial[- ]audio[^.]*?\b(not|n't)\b[^.]*?\bplay", text, re.IGNORECASE)
if spatial_plays and denial:
    failures.append("says spatial audio does not play: " + denial.group(0))


# The names the main window declares in its `shortcuts` settings group, and whether any screen
# or the application's own code ever writes one of them.
main_win = (root / "qml/main_win.qml").read_text(encoding="utf-8")
group = re.search(r"QuendaSettings\s*\{\s*id:\s*(\w+)\s*settingsGroup:\s*\"shortcuts\"(.*?)\}",
                  main_win, re.DOTALL)
if not group:
    failures.append("cannot be checked: qml/main_win.qml declares no `shortcuts` settings group")
else:
    shortcut_id, body = group.group(1), group.group(2)
    declared = set(re.findall(r"property\s+\w+\s+(\w+)\s*:", body))
    written = re.compile(r"\b(?:%s|shortcuts)\.(?:%s)\s*=(?!=)" % (
        re.escape(shortcut_id), "|".join(map(re.escape, sorted(declared)))))
    sources = list((root / "qml").glob("*.qml")) + list((root / "viewer/controls").rglob("*.qml"))
    writers = [p.name for p in sources if written.search(p.read_text(encoding="utf-8"))]
    writers += [p.name for p in (root / "viewer/app").glob("*.cpp")
                if "shortcuts/" in p.read_text(encoding="utf-8")]
    if not writers:
        kept = re.search(r"\bkeys\b[^.;]*?\b(?:are|is)\s+(?:kept|stored|saved|remembered)[^.;]*",
                         text, re.IGNORECASE)
        if kept:
            failures.append("says the keys are kept in the settings file, which the viewer "
                            "never writes them to: " + kept.group(0).strip())
    for paragraph in re.findall(r"<p>(.*?)</p>", guide, re.DOTALL):
        if "[shortcuts]" not in paragraph:
            continue
        for name in re.findall(r"<code>([A-Za-z]\w*)(?:=[^<]*)?</code>", paragraph):
            if name not in declared:
                failures.append("names the key `%s` for [shortcuts], which the main window "
                                "does not declare" % name)

for f in failures:
    print("user guide " + f)
sys.exit(1 if failures else 0)
