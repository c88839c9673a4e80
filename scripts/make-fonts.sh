#!/usr/bin/env bash
# Regenerates the four embedded font files in resources/ from Debian's font packages.
# The build does not run this: the generated files are kept in the repository.
#
#   NotoSansJP-Subset.ttf, NotoSansJP-Bold-Subset.ttf
#       Noto Sans CJK JP (fonts-noto-cjk, SIL Open Font License 1.1), face 0 of the
#       regular and bold collections, cut to printable ASCII, Latin-1, common punctuation,
#       arrows and maths signs, CJK punctuation, kana, full-width forms, the 2,965 kanji of
#       JIS X 0208 level 1, and every other character of the interface texts: the editor's
#       sources (help texts, menus, messages, presets) and the plug-in's (parameter names,
#       choices and value texts).
#   JetBrainsMono-Regular.ttf
#       JetBrains Mono Regular (fonts-jetbrains-mono, Apache License 2.0) cut to ASCII and
#       the Latin blocks with common punctuation. The editor draws every character the mono
#       files lack (the Japanese of the menus) with the sans files of the same weight.
#   JetBrainsMono-Bold-Subset.ttf
#       JetBrains Mono Bold cut to ASCII, Latin-1 and a few punctuation marks: it only draws
#       labels and section titles.
#
# The copyright and licence entries of each font's name table are kept.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/resources"

"$root/scripts/apt-install-missing.sh" fonts-noto-cjk fonts-jetbrains-mono libharfbuzz-bin python3

noto=/usr/share/fonts/opentype/noto
mono=/usr/share/fonts/truetype/jetbrains-mono
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Code points of the sans files, one hexadecimal number or range a line.
python3 - "$root/ui" "$root/plugin" > "$work/sans.txt" <<'PY'
import pathlib, sys

ranges = [
    (0x20, 0x7E),      # printable ASCII
    (0xA0, 0xFF),      # Latin-1: degree, plus-minus, middle dot, multiplication sign...
    (0x3C0, 0x3C0),    # pi
    (0x2010, 0x2027),  # dashes, quotation marks, bullet, ellipsis
    (0x2030, 0x203B),  # per mille, primes, guillemets, reference mark
    (0x2190, 0x2195),  # arrows
    (0x2212, 0x2212),  # minus sign
    (0x2248, 0x2248),  # almost equal
    (0x2260, 0x2265),  # not equal, less / greater or equal
    (0x266A, 0x266A),  # eighth note
    (0x3000, 0x303F),  # CJK punctuation and brackets
    (0x3041, 0x3096),  # hiragana
    (0x3099, 0x30FF),  # kana marks and katakana
    (0xFF01, 0xFF5E),  # full-width forms
]
points = set()
for first, last in ranges:
    points.update(range(first, last + 1))

# JIS X 0208 level-1 kanji: rows 16 to 47, in EUC-JP the lead bytes 0xB0 to 0xCF.
kanji = set()
for lead in range(0xB0, 0xD0):
    for trail in range(0xA1, 0xFF):
        try:
            kanji.add(ord(bytes([lead, trail]).decode("euc_jp")))
        except UnicodeDecodeError:
            pass
assert len(kanji) == 2965, len(kanji)
points |= kanji

# Whatever else the interface texts use, wherever they are written.
for folder in sys.argv[1:]:
    for source in sorted(pathlib.Path(folder).rglob("*")):
        if source.suffix in (".cpp", ".h") and source.is_file():
            points.update(ord(c) for c in source.read_text(encoding="utf-8") if ord(c) > 0x7E)

for p in sorted(points):
    print(f"{p:X}")
PY

mono_regular="20-7E,A0-24F,2010-2027,2030-203A,2190-2195,20AC,2122,2212"
mono_bold="20-7E,A0-FF,2013,2014,2026,2190-2193,2212"
names="0,1,2,3,4,5,6,13,14"

hb-subset --font-file="$noto/NotoSansCJK-Regular.ttc" --face-index=0 \
    --unicodes-file="$work/sans.txt" --name-IDs="$names" --layout-features= \
    --output-file="$out/NotoSansJP-Subset.ttf"
hb-subset --font-file="$noto/NotoSansCJK-Bold.ttc" --face-index=0 \
    --unicodes-file="$work/sans.txt" --name-IDs="$names" --layout-features= \
    --output-file="$out/NotoSansJP-Bold-Subset.ttf"
hb-subset --font-file="$mono/JetBrainsMono-Regular.ttf" \
    --unicodes="$mono_regular" --name-IDs="$names" --layout-features= \
    --output-file="$out/JetBrainsMono-Regular.ttf"
hb-subset --font-file="$mono/JetBrainsMono-Bold.ttf" \
    --unicodes="$mono_bold" --name-IDs="$names" --layout-features= \
    --output-file="$out/JetBrainsMono-Bold-Subset.ttf"

ls -l "$out"/*.ttf
