#!/usr/bin/env python3
"""The user guide promises only what the program does.

  guide_claims_test.py SOURCE_ROOT

- Opening a file "from the desktop" needs a desktop entry, which only an installed .desktop file
  gives: without one in the sources, the guide may not offer it.
- Clips with spatial sound play (the viewer's spatial-audio test plays one): the guide may not
  say that they do not.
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

for f in failures:
    print("user guide " + f)
sys.exit(1 if failures else 0)
