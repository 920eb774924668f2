"""The Linux build and the Windows build (under wine) on the same files,
arguments and answers: the same bytes on standard output and in every file."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import WINE, WINE_TEMP, command

LINUX_BUILD = os.environ.get("LINUX_BUILD", "")
WINDOWS_FINDTXT = os.environ.get("FINDTXT", "")
WINDOWS_SWAPTXT = os.environ.get("SWAPTXT", "")

FILES = {
    "A.TXT": b"first line\nan ERROR here\n\tTAB and ERROR\nlast\n",
    "b.log": b"FAIL one\r\nok\r\nfail two\r\n\x1aafter the end\r\n",
    "a long name.txt": b"ERROR in a long name\n" + b"x" * 200 + b" ERROR\n",
    "Mixed.Case.Doc": b"nothing\n",
    "SUB/C.TXT": b"error in a folder\n",
    "SUB/notes.text": b"OLD and OLD\n",
    "LIST": b"*.TXT SUB\\*.*\r\n",
    "EMPTY.TXT": b"",
    "BIN.DAT": bytes(range(256)),
}

# (program, arguments, standard input, why the case is left out or None)
CASES = [
    ("findtxt", ["ERROR", "*.*"], b"", None),
    ("findtxt", ["/C", "/W1,1", "error,fail", "*.TXT", "*.LOG", "SUB\\*.*"], b"", None),
    ("findtxt", ["/MA", "/W0,2", "ERROR,TAB", "*.*", "NOSUCH\\*.*", "A:B:C"], b"", None),
    ("findtxt", ["/ILIST", "/OHITS.LST", "e*r"], b"", None),
    ("findtxt", ["/PS", "x", "*.*"], b"", None),
    ("findtxt", ["ERROR", "ALONGN~1.TXT", ".\\SUB\\..\\A.TXT", "C:*.TXT"], b"", None),
    ("swaptxt", ["OLD", "NEW", "SUB\\*.TEX"], b"", None),
    ("swaptxt", ["/Q", "ERROR", "E?R", "*.TXT"], b"y\nn\ny\n", None),
    ("swaptxt", ["/C", "/ILIST", "error", "fixed"], b"", None),
    ("swaptxt", ["first", "1st", "A.TXT", "A.TXT"], b"", None),
    ("findtxt", ["x", "\\proc\\self\\MEM"], b"", "/proc is Linux's"),
    ("swaptxt", ["nothing", "something", "*.DOC"], b"",
     "mode bits: Linux keeps them, Windows keeps only read-only"),
]


def tree(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            full = os.path.join(root, name)
            with open(full, "rb") as f:
                found[os.path.relpath(full, folder)] = f.read()
    return found


@unittest.skipUnless(WINE and os.path.exists(os.path.join(LINUX_BUILD, "findtxt")),
                     "needs the Windows build under wine and LINUX_BUILD")
class BuildsAgree(unittest.TestCase):
    def run_in_fresh_folder(self, base, command_line, stdin):
        folder = tempfile.mkdtemp(prefix="agree-", dir=base)
        self.addCleanup(shutil.rmtree, folder)
        for name, data in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        done = subprocess.run(command_line, input=stdin, cwd=folder, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.stderr, b"")
        return done.stdout, tree(folder)

    def test_same_bytes_from_both_builds(self):
        compared = 0
        for name, args, stdin, left_out in CASES:
            if left_out:
                continue  # a rule of one platform only
            with self.subTest(program=name, args=args):
                linux = self.run_in_fresh_folder(None, [os.path.join(LINUX_BUILD, name), *args],
                                                 stdin)
                windows_program = WINDOWS_FINDTXT if name == "findtxt" else WINDOWS_SWAPTXT
                windows = self.run_in_fresh_folder(WINE_TEMP, command(windows_program, *args),
                                                   stdin)
                self.assertEqual(windows[0], linux[0])
                self.assertEqual(windows[1], linux[1])
                compared += 1
        self.assertEqual(compared, sum(1 for case in CASES if not case[3]))


if __name__ == "__main__":
    unittest.main()
