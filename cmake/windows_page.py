"""Writes a manual page's Windows variant: the page with the parts that hold
only on Linux replaced by the Windows text of an overlay.

    python3 cmake/windows_page.py man/findtxt.1 windows/findtxt.1 > out.1

The overlay is roff. Each change in it starts with one or more lines
`.\\" was: LINE`, the page's lines it replaces, consecutive and exact; the lines
after them, up to the next change, take their place. A lone `.SH` or `.SS`
heading stands for its whole section or subsection, up to the next heading of
its level or above. Lines are left out by a comment in their place. Lines
before the first change must be comments. Every
replaced line must be found in the page exactly once, so a change to the page
there stops the build until the Windows text follows it.
"""
import re
import sys

MARK = '.\\" was: '


def changes_of(overlay):
    """[(the page's lines, their replacement)] in the overlay's order."""
    changes = []
    for number, line in enumerate(overlay, 1):
        if line.startswith(MARK):
            if changes and not changes[-1][1]:
                changes[-1][0].append(line[len(MARK):])
            else:
                changes.append(([line[len(MARK):]], []))
        elif changes:
            changes[-1][1].append(line)
        elif line.strip() and not line.startswith('.\\"'):
            sys.exit("%d: text before the first change" % number)
    return changes


def section_end(page, start):
    """The index after the section or subsection whose heading is page[start]."""
    levels = ('.SH',) if page[start].startswith('.SH ') else ('.SH', '.SS')
    end = start + 1
    while end < len(page) and not page[end].split(' ', 1)[0] in levels:
        end += 1
    return end


def apply(page, changes):
    for old, new in changes:
        starts = [i for i in range(len(page) - len(old) + 1) if page[i:i + len(old)] == old]
        if len(starts) != 1:
            sys.exit("the page holds %d times, not once:\n%s" % (len(starts), "\n".join(old)))
        start = starts[0]
        heading = len(old) == 1 and re.match(r"\.S[HS] ", old[0])
        end = section_end(page, start) if heading else start + len(old)
        page = page[:start] + new + page[end:]
    return page


def main(page_path, overlay_path):
    with open(page_path, encoding="utf-8") as f:
        page = f.read().rstrip("\n").split("\n")
    with open(overlay_path, encoding="utf-8") as f:
        overlay = f.read().rstrip("\n").split("\n")
    sys.stdout.write("\n".join(apply(page, changes_of(overlay))) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
