"""make package-windows: the zip that Windows users get, and the tool that
makes its manual pages."""
import os
import re
import subprocess
import sys
import unittest
import zipfile

from harness import FINDTXT, FINDTXT_BANNER, WINE, Folder, command, host_path

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.dirname(os.path.abspath(FINDTXT))
NAME = "txttools-1.0-win64"
OBJDUMP = "x86_64-w64-mingw32-objdump"
TEXTS = ("README.txt", "LICENSE.txt", "findtxt.txt", "swaptxt.txt")
# The DLLs the programs may import, and the Windows version each needs
# beyond those that every 64-bit Windows has.
KNOWN_DLLS = {"KERNEL32.dll": None, "msvcrt.dll": None,
              "api-ms-win-core-synch-l1-2-0.dll": "Windows 8"}


def source_bytes(*parts):
    with open(os.path.join(SOURCE, *parts), "rb") as f:
        return f.read()


def readme_sessions(text):
    """README.txt's cmd.exe sessions: each indented block that starts with a
    prompt, as [(command, [output lines])]. Between two commands, cmd.exe
    shows an empty line of its own."""
    prompt = re.compile(r" {4}C:\\[^>]*>(.*)$")
    sessions, lines, i = [], text.split("\n"), 0
    while i < len(lines):
        if not prompt.match(lines[i]):
            i += 1
            continue
        steps = []
        while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
            match = prompt.match(lines[i])
            if match:
                steps.append((match.group(1), []))
            else:
                steps[-1][1].append(lines[i][4:])
            i += 1
        sessions.append(steps)
    return sessions


def imports(program):
    """{DLL name: [function names]} from the import tables of a PE file."""
    dump = subprocess.run([OBJDUMP, "-p", program], stdout=subprocess.PIPE, check=True,
                          universal_newlines=True).stdout
    found, dll = {}, None
    for line in dump.split("\n"):
        match = re.match(r"\tDLL Name: (\S+)", line)
        if match:
            dll = match.group(1)
            found.setdefault(dll, [])
            continue
        match = re.match(r"\t[0-9a-f]+\t +\d+  (\w+)", line)
        if match and dll:
            found[dll].append(match.group(1))
    return found, dump


@unittest.skipUnless(WINE, "the Windows build's package")
class WindowsPackage(Folder):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["cmake", "--build", BUILD, "--target", "package_windows"], check=True,
                       stdout=subprocess.DEVNULL, timeout=300)
        with zipfile.ZipFile(os.path.join(BUILD, NAME + ".zip")) as archive:
            cls.files = {n[len(NAME) + 1:]: archive.read(n) for n in archive.namelist()
                         if not n.endswith("/")}

    def unpack(self):
        folder = self.path(NAME)
        for name, data in self.files.items():
            self.write(os.path.join(NAME, name), data)
        for program in ("findtxt.exe", "swaptxt.exe"):
            os.chmod(os.path.join(folder, program), 0o755)
        return folder

    def test_zip_holds_programs_texts_and_examples(self):
        examples = sorted(os.path.relpath(os.path.join(root, name), SOURCE).replace(os.sep, "/")
                          for root, _, names in os.walk(os.path.join(SOURCE, "examples"))
                          for name in names)
        self.assertEqual(sorted(self.files),
                         sorted(["findtxt.exe", "swaptxt.exe", *TEXTS, *examples]))
        for name in TEXTS:
            text = self.files[name]
            self.assertGreater(len(text), 1000, name)
            # Every line ends in CR LF, and no line has a stray CR.
            self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), name)
            self.assertEqual(text.count(b"\r"), text.count(b"\r\n"), name)
            self.assertNotIn(b"\x08", text, name)  # no overstriking
        self.assertEqual(self.files["LICENSE.txt"], source_bytes("LICENSE").replace(b"\n", b"\r\n"))
        self.assertEqual(self.files["README.txt"],
                         source_bytes("windows", "README.txt").replace(b"\n", b"\r\n"))
        for name in examples:
            self.assertEqual(self.files[name], source_bytes(name), name)
        folder = self.unpack()
        done = subprocess.run(command(os.path.join(folder, "findtxt.exe")), cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((done.stdout, done.stderr), (FINDTXT_BANNER, b""))

    def test_programs_are_stripped_and_need_the_windows_that_readme_names(self):
        folder = self.unpack()
        readme = self.files["README.txt"].decode()
        for program in ("findtxt.exe", "swaptxt.exe"):
            with self.subTest(program):
                path = os.path.join(folder, program)
                found, dump = imports(path)
                self.assertEqual([d for d in found if d not in KNOWN_DLLS], [])
                self.assertIn("WaitOnAddress", found.get("api-ms-win-core-synch-l1-2-0.dll", []))
                needed = {KNOWN_DLLS[d] for d in found} - {None}
                self.assertEqual(needed, {"Windows 8"})
                # The header names that version, so that an older Windows
                # refuses the program, and README.txt says so.
                for field, value in (("MajorSubsystemVersion", 6), ("MinorSubsystemVersion", 2),
                                     ("MajorOSystemVersion", 6), ("MinorOSystemVersion", 2)):
                    self.assertRegex(dump, r"\n%s\s+%d\n" % (field, value))
                self.assertIn("Windows 8 or later", readme)
                # Stripped: no symbols and no debug sections, about a third of
                # the built program's size.
                symbols = subprocess.run([OBJDUMP, "-t", path], stdout=subprocess.PIPE,
                                         check=True, universal_newlines=True).stdout
                self.assertIn("no symbols", symbols)
                sections = subprocess.run([OBJDUMP, "-h", path], stdout=subprocess.PIPE,
                                          check=True, universal_newlines=True).stdout
                self.assertNotIn(".debug", sections)
                built = os.path.getsize(os.path.join(BUILD, program))
                self.assertLess(os.path.getsize(path), built / 2)

    def test_pages_say_what_holds_on_windows(self):
        for name in ("findtxt.txt", "swaptxt.txt"):
            with self.subTest(name):
                # The words of the page, whatever its line breaks.
                text = " ".join(self.files[name].decode("latin-1").split())
                for linux_only in ("Linux", "/dev/tty", "taskset", "SIGTERM", "SIGHUP", "LC_ALL",
                                   "/usr/share", "sed -i", "POSIX", "beginning with a dot",
                                   "findtxt(1)", "swaptxt(1)"):
                    self.assertNotIn(linux_only, text)
                for windows in ("0xC000013A", "Ctrl-Break", "hidden or the system attribute",
                                "read-only attribute", "D:*.TXT", "LICENSE.TXT", "cmd.exe",
                                "PowerShell"):
                    self.assertIn(windows, text)

    def test_readme_sessions_show_what_cmd_shows(self):
        sessions = readme_sessions(self.files["README.txt"].decode().replace("\r\n", "\n"))
        self.assertGreater(len(sessions), 4)
        folder = self.unpack()
        work = os.path.join(folder, "examples")
        for number, steps in enumerate(sessions):
            with self.subTest(session=number, command=steps[0][0]):
                # One batch file a session; "echo." is cmd.exe's empty line
                # between two commands.
                script = ["@echo off", "cd /d " + host_path(work),
                          "set PATH=%s;%%PATH%%" % host_path(folder)]
                script += "\necho.\n".join(c for c, _ in steps).split("\n")
                batch = os.path.join(folder, "session%d.cmd" % number)
                with open(batch, "w", newline="\r\n") as f:
                    f.write("\n".join(script) + "\n")
                done = subprocess.run([WINE, "cmd", "/c", host_path(batch)], cwd=work,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(done.stderr, b"")
                # The example files have CR LF line ends, whose CR a hit line
                # shows before the line end; a console shows nothing of it.
                got = "\n".join(line.rstrip("\r") for line in
                                done.stdout.decode("latin-1").replace("\r\n", "\n").split("\n"))
                shown = "\n".join(line for _, output in steps for line in output)
                self.assertEqual(got.rstrip("\n"), shown.rstrip("\n"))


class WindowsPages(Folder):
    """cmake/windows_page.py, which puts the Windows parts into a page."""
    PAGE = (".TH X 1\n.SH NAME\nx \\- y\n.SH NOTES\n.SS Quoting\nLinux quoting.\n"
            ".SS Paths\nOne line.\nTwo lines.\nThree.\n.SH EXIT STATUS\nLinux status.\n")

    def merge(self, overlay):
        page, over = self.write("x.1", self.PAGE), self.write("w.1", overlay)
        return subprocess.run([sys.executable, os.path.join(SOURCE, "cmake", "windows_page.py"),
                               page, over], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              universal_newlines=True)

    def test_headings_and_lines_are_replaced(self):
        done = self.merge('.\\" comment\n.\\" was: .SS Quoting\n.SS Quoting\nWindows quoting.\n'
                          '.\\" was: Two lines.\n.\\" was: Three.\nWindows two.\n'
                          '.\\" was: .SH EXIT STATUS\n.SH EXIT STATUS\nWindows status.\n')
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(done.stdout, self.PAGE.replace("Linux quoting.", "Windows quoting.")
                         .replace("Two lines.\nThree.", "Windows two.")
                         .replace("Linux status.", "Windows status."))

    def test_a_section_heading_takes_its_subsections_and_a_comment_leaves_out(self):
        done = self.merge('.\\" was: .SH NOTES\n.SH NOTES\nNone.\n'
                          '.\\" was: Linux status.\n.\\" left out\n')
        self.assertEqual(done.stdout, '.TH X 1\n.SH NAME\nx \\- y\n.SH NOTES\nNone.\n'
                         '.SH EXIT STATUS\n.\\" left out\n')

    def test_lines_the_page_no_longer_holds_stop_the_merge(self):
        for overlay in ('.\\" was: Two lines.\n.\\" was: One line.\nX\n',  # not in this order
                        '.\\" was: .SS Gone\n.SS Gone\n',
                        'text before any change\n'):
            with self.subTest(overlay):
                done = self.merge(overlay)
                self.assertNotEqual(done.returncode, 0)
                self.assertEqual(done.stdout, "")
                self.assertNotEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
