"""The exit statuses of both programs: 0 when a line was reported (findtxt) or
an occurrence replaced (swaptxt) and no error message was written, 1 when
neither happened, 2 when any error message was written."""
import os
import subprocess
import unittest

from harness import FINDTXT, SWAPTXT, WINE, Folder, command, linux_only

LONG_SPEC = "D\\" * 3000 + "*.TXT"

# (case, arguments, the message the run writes or None, status)
FINDTXT_CASES = [
    ("a line reported", ["x", "A.TXT"], None, 0),
    ("no line reported", ["QQQ", "A.TXT"], None, 1),
    ("no arguments", [], None, 1),
    ("only files without hits, one missing", ["QQQ", "A.TXT", "*.ZZZ"], "NO FILES MATCH", 2),
    ("a hit, then a spec that matches nothing", ["x", "A.TXT", "*.ZZZ"], "NO FILES MATCH", 2),
    ("a hit and an invalid name", ["x", "A.TXT", "TOOLONGNAME.TXT"], "INVALID FILE NAME", 2),
    ("a path too long", ["x", LONG_SPEC, "A.TXT"], "PATH TOO LONG", 2),
    ("a list file token too long", ["/ILONG.LST", "x"], "FILE NAME TOO LONG", 2),
    ("no output list", ["/ONODIR\\OUT.LST", "x", "A.TXT"], "CAN'T OPEN OUTPUT FILE", 2),
    ("no list file", ["/INONE.LST", "x"], "CAN'T OPEN INPUT FILE", 2),
]

# (case, arguments, answers on standard input, the message or None, status)
SWAPTXT_CASES = [
    ("an occurrence replaced", ["x", "X", "A.TXT"], "", None, 0),
    ("nothing matched", ["QQQ", "Z", "A.TXT"], "", None, 1),
    ("no arguments", [], "", None, 1),
    ("every change refused", ["/Q", "x", "X", "A.TXT", "B.TXT"], "n\nn\n", None, 1),
    ("one change accepted", ["/Q", "x", "X", "A.TXT", "B.TXT"], "n\ny\n", None, 0),
    ("a replacement, then a spec that matches nothing", ["x", "X", "A.TXT", "*.ZZZ"], "",
     "NO FILES MATCH", 2),
    ("an empty search string", ["", "X", "A.TXT"], "", "EMPTY SEARCH STRING", 2),
    ("a replacement and a file that is its own backup", ["x", "X", "A.TXT", "C.BAK"], "",
     "CAN'T CREATE BACKUP FILE", 2),
    ("no list file", ["/INONE.LST", "x", "X"], "", "CAN'T OPEN INPUT FILE", 2),
]


class ExitStatus(Folder):
    def setUp(self):
        super().setUp()
        self.write("A.TXT", "x\n")
        self.write("B.TXT", "x\n")
        self.write("C.BAK", "x\n")
        self.write("LONG.LST", "x" * 600 + "\n")

    def status(self, program, args, stdin=""):
        done = subprocess.run(command(program, *args), input=stdin.encode(), cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.stderr, b"")
        return done.stdout.decode("latin-1"), done.returncode

    def check(self, program, args, stdin, message, expected):
        out, status = self.status(program, args, stdin)
        if message is None:
            self.assertNotIn("\r\nCAN'T", out)
        else:
            self.assertIn("\r\n" + message, out)
        self.assertEqual(status, expected, out)

    def test_findtxt(self):
        for case, args, message, expected in FINDTXT_CASES:
            with self.subTest(case):
                self.check(FINDTXT, args, "", message, expected)

    def test_swaptxt(self):
        for case, args, stdin, message, expected in SWAPTXT_CASES:
            with self.subTest(case):
                self.write("A.TXT", "x\n")
                self.write("B.TXT", "x\n")
                self.check(SWAPTXT, args, stdin, message, expected)

    @linux_only("the host refuses to read a process's memory at 0")
    def test_findtxt_read_error(self):
        os.symlink("/proc/self/mem", self.path("MEM.TXT"))
        for args in (["x", "A.TXT", "MEM.TXT"], ["QQQ", "MEM.TXT"]):
            with self.subTest(args=args):
                self.check(FINDTXT, args, "", "CAN'T READ FILE", 2)


if __name__ == "__main__":
    unittest.main()
