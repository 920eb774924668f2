"""The help of both programs: what asks for it, what it shows, and that its
examples run as shown, in a POSIX shell on Linux and in cmd.exe on Windows."""
import os
import shutil
import subprocess
import unittest

from harness import (FINDTXT, FINDTXT_BANNER, SWAPTXT, SWAPTXT_BANNER, WINE, Folder, command,
                     crlf, host_path)

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
PROGRAMS = {"findtxt": (FINDTXT, FINDTXT_BANNER, "CIMOPW"),
            "swaptxt": (SWAPTXT, SWAPTXT_BANNER, "CIQ")}


class Help(Folder):
    def run_status(self, program, *args, stdin=b""):
        done = subprocess.run(command(program, *args), input=stdin, cwd=self.dir,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.stderr, b"")
        return done.stdout, done.returncode

    def help_of(self, name):
        out, status = self.run_status(PROGRAMS[name][0], "/?")
        self.assertEqual(status, 0)
        return out

    def test_what_asks_for_the_help_and_that_nothing_else_is_done(self):
        self.write("A.TXT", "x\n")
        asking = {"findtxt": (["/?"], ["/C", "/OOUT.LST", "/?", "/W", "x", "A.TXT"],
                              ["--help"], ["--version"]),
                  "swaptxt": (["/?"], ["/Q", "/INONE.LST", "/?", "x", "y", "A.TXT"],
                              ["--help"], ["--version"])}
        for name, cases in asking.items():
            expected = self.help_of(name)
            for args in cases:
                with self.subTest(program=name, args=args):
                    self.assertEqual(self.run_status(PROGRAMS[name][0], *args), (expected, 0))
                    self.assertEqual(sorted(os.listdir(self.dir)), ["A.TXT"])

    def test_what_does_not_ask_for_it(self):
        self.write("A.TXT", "--help\n")
        runs = [(FINDTXT, ["--help", "A.TXT"], FINDTXT_BANNER + crlf(
                    "***** file name = A.TXT\n[1] --help\nnumber of occurrences: 1\n\n")),
                (FINDTXT, ["x", "/?"], FINDTXT_BANNER + crlf("INVALID FILE NAME: /?\n")),
                (FINDTXT, ["-h"], FINDTXT_BANNER),
                (FINDTXT, [], FINDTXT_BANNER),
                (SWAPTXT, ["--version"] * 2, SWAPTXT_BANNER),
                (SWAPTXT, [], SWAPTXT_BANNER)]
        for program, args, expected in runs:
            with self.subTest(program=os.path.basename(program), args=args):
                self.assertEqual(self.run_status(program, *args)[0], expected)

    def test_the_help_fits_a_screen_and_tells_options_statuses_and_manual(self):
        for name, (_, banner, letters) in PROGRAMS.items():
            with self.subTest(name):
                out = self.help_of(name)
                self.assertTrue(out.startswith(banner), out)
                lines = out.decode("ascii").split("\r\n")
                self.assertEqual(lines.pop(), "")
                self.assertLessEqual(len(lines), 24)
                self.assertLessEqual(max(len(line) for line in lines), 79)
                self.assertEqual([line[2:4] for line in lines if line.startswith("  /")],
                                 ["/" + letter for letter in letters] + ["/?"])
                text = " ".join(lines)
                for status in ("0 when", "1 when", "2 when"):
                    self.assertIn(status, text)
                manual = "%s.txt, which comes with %s.exe" % (name, name) if WINE else \
                    "man " + name
                self.assertEqual(lines[-1], "The manual: " + manual)

    def examples(self, name):
        lines = self.help_of(name).decode("ascii").split("\r\n")
        start = lines.index("Examples:") + 1
        shown = lines[start:lines.index("", start)]
        self.assertEqual(len(shown), 2)
        self.assertTrue(all(line.startswith("  " + name + " ") for line in shown))
        return [line.strip() for line in shown]

    def run_in_shell(self, line, work):
        """Runs a command line as a user types it: in bash, or under wine in
        cmd.exe (from a batch file, so that cmd.exe reads the line itself)."""
        if not WINE:
            folder = os.path.dirname(os.path.abspath(FINDTXT))
            env = dict(os.environ, PATH=folder + os.pathsep + os.environ["PATH"])
            done = subprocess.run(["bash", "-c", line], cwd=work, env=env, input=b"y\n" * 9,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        else:
            folder = host_path(os.path.dirname(os.path.abspath(FINDTXT)))
            with open(os.path.join(work, "EXAMPLE.BAT"), "w") as f:
                f.write("@echo off\r\nset PATH=%s;%%PATH%%\r\n%s\r\n" % (folder, line))
            done = subprocess.run([WINE, "cmd", "/c", "EXAMPLE.BAT"], cwd=work,
                                  input=b"y\r\n" * 9, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.stderr, b"", line)
        return done.stdout.decode("latin-1")

    def test_the_examples_run_as_shown(self):
        for name in PROGRAMS:
            for number, line in enumerate(self.examples(name)):
                with self.subTest(line):
                    work = self.path("%s%d" % (name, number))
                    shutil.copytree(EXAMPLES, work)
                    out = self.run_in_shell(line, work)
                    self.assertIn("number of occurrences: ", out)
                    self.assertNotIn("\r\nCAN'T", out)
                    self.assertNotIn("\r\nNO FILES MATCH", out)


if __name__ == "__main__":
    unittest.main()
