"""Manual pages, README sessions, `make demo`, `make install` and `make uninstall`."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import FINDTXT, FINDTXT_BANNER, SWAPTXT, SWAPTXT_BANNER, Folder

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.path.dirname(os.path.abspath(FINDTXT))
PAGES = {"findtxt": os.path.join(SOURCE, "man", "findtxt.1"),
         "swaptxt": os.path.join(SOURCE, "man", "swaptxt.1")}
BANNERS = {"findtxt": FINDTXT_BANNER, "swaptxt": SWAPTXT_BANNER}
# Which program can write a message found in the sources of each folder.
MESSAGE_FOLDERS = {"common": ("findtxt", "swaptxt"), "findtxt": ("findtxt",),
                   "swaptxt": ("swaptxt",)}


def string_literals(source):
    """The string literals of a C++ source, adjacent ones joined, comments skipped."""
    literals, i, pending = [], 0, None
    while i < len(source):
        c = source[i]
        if source.startswith("//", i):
            i = source.find("\n", i) if "\n" in source[i:] else len(source)
        elif source.startswith("/*", i):
            i = source.find("*/", i + 2) + 2
        elif c in "\"'":
            end = i + 1
            while source[end] != c:
                end += 2 if source[end] == "\\" else 1
            if c == '"':
                text = source[i + 1:end]
                pending = text if pending is None else pending + text
            i = end + 1
            continue
        elif not c.isspace() and pending is not None:
            literals.append(pending)
            pending = None
        i += 1
    if pending is not None:
        literals.append(pending)
    return literals


def messages_in(folder):
    """The capital-letter messages that the sources of a folder can write."""
    found = set()
    for root, _, files in os.walk(os.path.join(SOURCE, folder)):
        for name in sorted(files):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(root, name), encoding="latin-1") as f:
                literals = string_literals(f.read())
            for text in literals:
                # A message is words, or a line: not a name such as an
                # environment variable's.
                if " " not in text and not text.endswith("\\n"):
                    continue
                text = text.replace("\\n", " ").replace("\\'", "'").replace('\\"', '"')
                # Only the fixed text up to the first conversion is compared.
                text = text.split("%")[0].strip()
                if not re.match("[A-Z]", text) or re.search("[a-z]", text) \
                        or len(re.findall("[A-Z]", text)) < 8:
                    continue
                found.add(text)
    return found


def render(page):
    """The page as plain text, white space runs made single blanks."""
    done = subprocess.run(["groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-P-o", page],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return done.stdout.decode("ascii")


def section(text, title):
    """One section of a rendered page: from its heading to the next one."""
    match = re.search(r"^%s\n(.*?)(?=^\S)" % re.escape(title), text, re.M | re.S)
    return " ".join(match.group(1).split()) if match else ""


def quiet_make(*args):
    """Runs make on the source tree for this test's build directory."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES", "DESTDIR")}
    # Keep the build directory's own settings, so that the make targets' build
    # step finds everything up to date and rebuilds nothing.
    cache = {}
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            match = re.match(r"(CMAKE_BUILD_TYPE|TXT_WERROR):\w+=(.*)", line)
            if match:
                cache[match.group(1)] = match.group(2).strip()
    return subprocess.run(["make", "-C", SOURCE, "--no-print-directory", "BUILD=" + BUILD,
                           "JOBS=2", "CMAKE_FLAGS=-DCMAKE_BUILD_TYPE=" + cache["CMAKE_BUILD_TYPE"],
                           "WERROR=" + cache["TXT_WERROR"], *args],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)


class ManualPages(unittest.TestCase):
    def test_pages_render_without_warnings(self):
        for program, page in PAGES.items():
            with self.subTest(program):
                done = subprocess.run(["groff", "-man", "-ww", "-z", page],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(done.stderr.decode(), "")
                self.assertEqual(done.returncode, 0)
                if shutil.which("mandoc"):
                    done = subprocess.run(["mandoc", "-Tlint", "-Wwarning", page],
                                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                    self.assertEqual(done.stdout.decode(), "")

    def test_pages_have_the_sections_a_reader_looks_for(self):
        titles = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILE SPECIFICATIONS",
                  "OUTPUT", "EXAMPLES", "FILES", "NOTES", "EXIT STATUS", "DIAGNOSTICS",
                  "AUTHORS", "COPYRIGHT"]
        for program, page in PAGES.items():
            with self.subTest(program):
                text = render(page)
                self.assertEqual([t for t in titles if not section(text, t)], [])
                self.assertTrue(section(text, "NAME").startswith(program + " - "))

    def test_every_message_is_listed_under_diagnostics(self):
        listed = {p: section(render(page), "DIAGNOSTICS") for p, page in PAGES.items()}
        for folder, programs in MESSAGE_FOLDERS.items():
            for message in sorted(messages_in(folder)):
                for program in programs:
                    with self.subTest(program=program, message=message):
                        self.assertIn(message, listed[program])

    def test_message_scan_sees_the_known_messages(self):
        # Guards the scan itself: a broken scan would find nothing to check.
        self.assertIn("INVALID FILE NAME:", messages_in("common"))
        self.assertIn("CAN'T OPEN FILE", messages_in("findtxt"))


README = os.path.join(SOURCE, "README.md")
EXAMPLES = os.path.join(SOURCE, "examples")


def readme_sessions():
    """The README's shell sessions: each indented block that starts with a
    `$ ` line, as (line number, [(command, output lines)])."""
    with open(README, encoding="utf-8") as f:
        lines = f.read().split("\n")
    sessions, i = [], 0
    while i < len(lines):
        match = re.match(r"( {4,})\$ ", lines[i])
        if not match:
            i += 1
            continue
        indent, start, steps = match.group(1), i + 1, []
        while i < len(lines) and (lines[i].startswith(indent) or not lines[i].strip()):
            text = lines[i][len(indent):]
            if text.startswith("$ "):
                steps.append((text[2:], []))
            else:
                steps[-1][1].append(text.rstrip())
            i += 1
        sessions.append((start, steps))
    return sessions


def session_script(commands):
    """The script of a session's commands: every command must succeed, but
    one that a `$ echo $?` follows, which shows its status instead."""
    lines = ["set -e"]
    for command, after in zip(commands, commands[1:] + [None]):
        if after == "echo $?":
            lines.append("set +e")
        lines.append(command)
        if command == "echo $?":
            lines.append("set -e")
    return "".join(line + "\n" for line in lines)


class ReadmeExamples(Folder):
    """Every shell session of the README, run in a fresh copy of examples/
    with the built programs on the PATH, shows what the README says."""

    def test_sessions_show_what_the_readme_says(self):
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        for program in (FINDTXT, SWAPTXT):
            os.symlink(os.path.abspath(program), os.path.join(bin_dir, os.path.basename(program)))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], LC_ALL="C")
        sessions = [(start, steps) for start, steps in readme_sessions()
                    if not steps[0][0].startswith("make ")]
        self.assertGreater(len(sessions), 5)
        for number, (start, steps) in enumerate(sessions):
            with self.subTest(line=start):
                work = self.path("session%d" % number)
                shutil.copytree(EXAMPLES, work)
                script = session_script([command for command, _ in steps])
                done = subprocess.run(["bash", "-c", script], cwd=work, env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b""), script)
                shown = [line for _, output in steps for line in output]
                got = [line.rstrip() for line in done.stdout.decode("latin-1")
                       .replace("\r", "").split("\n")]
                while shown and not shown[-1]:
                    shown.pop()
                while got and not got[-1]:
                    got.pop()
                self.assertEqual(got, shown)


class Demo(Folder):
    def test_demo_builds_without_the_test_tools_and_says_little(self):
        build = self.path("build")
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL", "MAKEOVERRIDES")}
        flags = "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON"
        done = subprocess.run(["make", "-C", SOURCE, "--no-print-directory", "BUILD=" + build,
                               "JOBS=4", "CMAKE_FLAGS=" + flags, "demo"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
        out = done.stdout.decode("latin-1")
        self.assertEqual(done.returncode, 0, out)
        before, banner, report = out.partition(FINDTXT_BANNER.decode())
        self.assertTrue(banner, out)
        self.assertLessEqual(len(before.splitlines()), 2, before)
        self.assertIn("***** file name = NETWOR~1.LOG", report)
        self.assertFalse(os.path.exists(os.path.join(build, "tests")))


class Install(Folder):
    """`make install` and `make uninstall` into a scratch DESTDIR."""

    def setUp(self):
        super().setUp()
        # The test's install must not take the place of a real one's record.
        manifest = os.path.join(BUILD, "installed_files.txt")
        saved = None
        if os.path.exists(manifest):
            with open(manifest, "rb") as f:
                saved = f.read()
        self.addCleanup(self.restore_manifest, manifest, saved)

    @staticmethod
    def restore_manifest(manifest, saved):
        if saved is None:
            if os.path.exists(manifest):
                os.remove(manifest)
        else:
            with open(manifest, "wb") as f:
                f.write(saved)

    def installed(self, root, prefix):
        return {"findtxt": os.path.join(root, prefix, "bin", "findtxt"),
                "swaptxt": os.path.join(root, prefix, "bin", "swaptxt"),
                "findtxt.1": os.path.join(root, prefix, "share", "man", "man1", "findtxt.1.gz"),
                "swaptxt.1": os.path.join(root, prefix, "share", "man", "man1", "swaptxt.1.gz")}

    def check_tree(self, files):
        for program in ("findtxt", "swaptxt"):
            self.assertTrue(os.access(files[program], os.X_OK), files[program])
            self.assertEqual(self.run_tool(files[program]), BANNERS[program])
            with gzip.open(files[program + ".1"]) as f, open(PAGES[program], "rb") as g:
                self.assertEqual(f.read(), g.read())

    def test_install_honours_prefix_and_destdir_and_uninstall_removes_it(self):
        root = self.path("root")
        done = quiet_make("install", "DESTDIR=" + root, "PREFIX=/opt/txttools")
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        files = self.installed(root, "opt/txttools")
        self.check_tree(files)
        done = quiet_make("uninstall", "DESTDIR=" + root)
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        self.assertEqual([f for f in files.values() if os.path.exists(f)], [])

    def test_uninstall_elsewhere_removes_nothing(self):
        stage, elsewhere = self.path("stage"), self.path("elsewhere")
        decoy = self.write("elsewhere/usr/local/bin/findtxt", "not ours\n")
        done = quiet_make("install", "DESTDIR=" + stage)
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        self.check_tree(self.installed(stage, "usr/local"))
        # Another DESTDIR than the install's is refused, and nothing is removed.
        done = quiet_make("uninstall", "DESTDIR=" + elsewhere)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(b"nothing removed", done.stdout)
        done = quiet_make("uninstall", "DESTDIR=" + stage)
        self.assertEqual(done.returncode, 0, done.stdout.decode())
        self.assertEqual(os.listdir(stage), [])
        self.assertEqual(self.read(decoy), b"not ours\n")


if __name__ == "__main__":
    unittest.main()
