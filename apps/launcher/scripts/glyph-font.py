#!/usr/bin/python3
"""Makes the page's glyph font: the characters that the page's sources show and that Archivo
lacks (the Japanese language name), cut from Noto Sans CJK JP Regular (SIL Open Font License)
into one small WOFF2 that the style sheet loads for those characters only, so that they read on a
machine without a Japanese font. Its output is kept in the repository: run this again after a
text of the page gains a character that Archivo lacks (a unit test names such a character).

Needs Debian's python3-fonttools, python3-brotli and fonts-noto-cjk
(bash scripts/install-deps.sh --fonts) and Archivo converted by `npm run fonts`. Run from
apps/launcher with Debian's own Python: /usr/bin/python3 scripts/glyph-font.py
"""

import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
SOURCE_NUMBER = 0  # Noto Sans CJK JP in the collection
ARCHIVO = os.path.join(ROOT, "src/assets/fonts/Archivo-Variable.ttf")
TARGET = os.path.join(ROOT, "src/assets/glyphs/NotoSansCJKjp-glyphs.woff2")


def page_characters():
    """Every character of the page's sources and its HTML document."""
    chars = set()
    paths = [os.path.join(ROOT, "index.html")]
    for folder, _, names in os.walk(os.path.join(ROOT, "src")):
        paths += [os.path.join(folder, n) for n in names if n.endswith((".svelte", ".ts", ".css"))]
    for path in paths:
        with open(path, encoding="utf-8") as source:
            chars |= set(source.read())
    return chars


def main():
    covered = TTFont(ARCHIVO).getBestCmap()
    wanted = sorted(c for c in page_characters() if ord(c) >= 0x20 and ord(c) not in covered)
    font = TTFont(SOURCE, fontNumber=SOURCE_NUMBER)
    have = font.getBestCmap()
    missing = [c for c in wanted if ord(c) not in have]
    if missing:
        sys.exit(f"not in the source font either: {' '.join(f'U+{ord(c):04X}' for c in missing)}")
    options = subset.Options()
    options.flavor = "woff2"
    options.layout_features = []
    options.hinting = False
    # The copyright, the names and the licence with its address travel with the glyphs.
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 13, 14]
    cutter = subset.Subsetter(options)
    cutter.populate(unicodes=[ord(c) for c in wanted])
    cutter.subset(font)
    os.makedirs(os.path.dirname(TARGET), exist_ok=True)
    subset.save_font(font, TARGET, options)
    ranges = ", ".join(f"U+{ord(c):04X}" for c in wanted)
    print(f"{os.path.relpath(TARGET, ROOT)}: {os.path.getsize(TARGET)} bytes")
    print(f"unicode-range: {ranges};")


if __name__ == "__main__":
    main()
