"""swaptxt end to end: backups, rewritten files, confirmation and faults."""
import os
import pwd
import resource
import select
import shutil
import signal
import stat
import subprocess
import tempfile
import time
import unittest

from harness import SWAPTXT, SWAPTXT_BANNER, WINE, Folder, command, crlf, linux_only

QUESTION = "DO YOU WANT TO MAKE THE CHANGE PERMANENT (Y/N)? "
NO_BACKUP = "CAN'T CREATE BACKUP FILE\n"


def header(path):
    return "***** file name = %s\n" % path


def count(n):
    return "number of occurrences: %d\n\n" % n


def dos_text(text):
    """A file as swaptxt writes it: LF as CR LF and one final Ctrl-Z."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\n", b"\r\n") + b"\x1a"


class Swap(Folder):
    def expect(self, args, text, **kw):
        self.assertEqual(self.swaptxt(*args, **kw), SWAPTXT_BANNER + crlf(text))

    def files(self):
        """Every file of the folder tree and its bytes."""
        found = {}
        for root, _, names in os.walk(self.dir):
            for name in names:
                full = os.path.join(root, name)
                with open(full, "rb") as f:
                    found[os.path.relpath(full, self.dir)] = f.read()
        return found

    def clear(self):
        for name in self.files():
            os.remove(self.path(name))

    def assertFiles(self, expected):
        self.assertEqual(self.files(), {k: v if isinstance(v, bytes) else v.encode("latin-1")
                                        for k, v in expected.items()})


class Run(Swap):
    def test_only_the_banner(self):
        self.write("A.TXT", "OLD\n")
        for args in ([], ["OLD"], ["OLD", "NEW"], ["/C", "/Q", "OLD", "NEW"], ["", ""]):
            with self.subTest(args=args):
                self.expect(args, "")
        self.assertFiles({"A.TXT": "OLD\n"})

    def test_empty_search_string_touches_nothing(self):
        self.write("A.TXT", "OLD\n")
        self.write("LIST", "A.TXT\n")
        for args in (["", "NEW", "*.TXT"], ["/ILIST"], ["/ILIST", "", "x"]):
            with self.subTest(args=args):
                self.expect(args, "EMPTY SEARCH STRING\n")
        self.assertFiles({"A.TXT": "OLD\n", "LIST": "A.TXT\n"})

    def test_changed_lines_shown_and_written(self):
        original = b"OLD line\nno match\nOLD OLD\n"
        self.write("A.TXT", original)
        self.expect(["OLD", "NEW", "A.TXT"],
                    header("A.TXT") + "[1] OLD line\n    NEW line\n"
                    "[3] OLD OLD\n    NEW NEW\n" + count(2))
        self.assertFiles({"A.BAK": original, "A.TXT": dos_text("NEW line\nno match\nNEW NEW\n")})

    def test_text_conventions_of_the_new_file(self):
        cases = {
            "CRLF.TXT": (b"a OLD\r\nb\r\n", b"a NEW\r\nb\r\n\x1a"),
            "LF.TXT": (b"OLD\nb\n", b"NEW\r\nb\r\n\x1a"),
            "ENDZ.TXT": (b"OLD\r\n\x1a", b"NEW\r\n\x1a"),
            "AFTERZ.TXT": (b"OLD\r\n\x1aOLD old text\r\n", b"NEW\r\n\x1a"),
            "NOEOL.TXT": (b"x\nlast OLD", b"x\r\nlast NEW\x1a"),
            "LONECR.TXT": (b"a\rOLD\n", b"a\rNEW\r\n\x1a"),
            "ZERO.TXT": (b"a\0OLD\0b\n", b"a\0NEW\0b\r\n\x1a"),
            "NONE.TXT": (b"nothing\nhere", b"nothing\r\nhere\x1a"),
            "EMPTY.TXT": (b"", b"\x1a"),
        }
        for name, (before, _) in cases.items():
            self.write(name, before)
        out = self.swaptxt("OLD", "NEW", "*.TXT")
        expected = {}
        for name, (before, after) in cases.items():
            expected[name] = after
            expected[name.replace(".TXT", ".BAK")] = before
        self.assertFiles(expected)
        self.assertEqual(out, SWAPTXT_BANNER + crlf(
            header("AFTERZ.TXT") + "[1] OLD\n    NEW\n" + count(1) +
            header("CRLF.TXT") + "[1] a OLD\n    a NEW\n" + count(1) +
            header("EMPTY.TXT") +
            header("ENDZ.TXT") + "[1] OLD\n    NEW\n" + count(1) +
            header("LF.TXT") + "[1] OLD\n    NEW\n" + count(1) +
            header("LONECR.TXT") + "[1] a\rOLD\n    a\rNEW\n" + count(1) +
            header("NOEOL.TXT") + "[2] last OLD    last NEW" + count(1) +
            header("NONE.TXT") +
            header("ZERO.TXT") + "[1] a\0OLD\0b\n    a\0NEW\0b\n" + count(1)))

    def test_long_lines_come_in_pieces_of_80(self):
        line = "A" * 79 + "B" + "BC" + "x" * 118 + "\n"  # "BB" spans the first two pieces
        self.write("A.TXT", line + "BB\n")
        self.expect(["BB", "--", "A.TXT"],
                    header("A.TXT") + "[4] BB\n    --\n" + count(1))
        self.assertEqual(self.read("A.TXT"), dos_text(line + "--\n"))

    def test_question_mark_matches_the_line_feed(self):
        self.write("A.TXT", "XAB\nnext\n")
        self.expect(["AB?", "CD", "A.TXT"], header("A.TXT") + "[1] XAB\n    XCD" + count(1))
        self.assertEqual(self.read("A.TXT"), b"XCDnext\r\n\x1a")

    def test_long_changed_line_and_many_lines(self):
        self.write("WIDE.TXT", "a" * 79 + "\n")
        self.write("TALL.TXT", "x\n" * 40000 + "OLD\n")
        self.expect(["a", "12345678", "WIDE.TXT", "TALL.TXT"],
                    header("WIDE.TXT") + "[1] " + "a" * 79 + "\n    " + "12345678" * 79 + "\n" +
                    count(1) + header("TALL.TXT"))
        self.assertEqual(self.read("WIDE.TXT"), dos_text("12345678" * 79 + "\n"))
        self.expect(["OLD", "NEW", "TALL.TXT"], header("TALL.TXT") + "[40001] OLD\n    NEW\n" +
                    count(1))

    def test_long_full_path(self):
        folders = "/".join(c * 200 for c in "abcdefg")
        self.write(folders + "/A.TXT", "OLD\n")
        spec = folders.replace("/", "\\") + "\\*.TXT"
        self.expect(["OLD", "NEW", spec], header(spec.replace("*", "A")) + "[1] OLD\n    NEW\n" +
                    count(1))
        self.assertFiles({folders + "/A.TXT": dos_text("NEW\n"), folders + "/A.BAK": "OLD\n"})

    def test_options(self):
        self.write("A.TXT", "abc ABC aBc\n")
        self.expect(["/X", "/", "abc", "xyz", "A.TXT"],
                    header("A.TXT") + "[1] abc ABC aBc\n    xyz ABC aBc\n" + count(1))
        self.write("B.TXT", "abc ABC aBc\n")
        self.expect(["/c", "abc", "xYz", "B.TXT"],
                    header("B.TXT") + "[1] abc ABC aBc\n    xYz xYz xYz\n" + count(1))
        self.write("C.TXT", "?x\\?\n")
        self.expect(["\\?", "!", "C.TXT"], header("C.TXT") + "[1] ?x\\?\n    !x\\!\n" + count(1))

    def test_search_string_cut_to_80_characters(self):
        text = "".join(chr(ord("a") + i % 26) for i in range(100))
        self.write("A.TXT", text[:80] + "\n")  # a piece of 80 and one of the LF alone
        self.expect([text, "X", "A.TXT"],
                    header("A.TXT") + "[1] " + text[:80] + "    X" + count(1))
        self.assertEqual(self.read("A.TXT"), dos_text("X\n"))


class Backups(Swap):
    def test_old_backup_replaced(self):
        self.write("A.TXT", "OLD\n")
        self.write("A.BAK", "from an earlier run\n")
        self.expect(["OLD", "NEW", "A.TXT"], header("A.TXT") + "[1] OLD\n    NEW\n" + count(1))
        self.assertFiles({"A.BAK": "OLD\n", "A.TXT": dos_text("NEW\n")})

    def test_read_only_old_backup_makes_the_rename_fail(self):
        self.write("A.TXT", "OLD\n")
        self.write("A.BAK", "kept\n", mode=0o444)
        self.expect(["OLD", "NEW", "A.TXT"], header("A.TXT") + NO_BACKUP)
        self.assertFiles({"A.BAK": "kept\n", "A.TXT": "OLD\n"})

    def test_backup_made_by_this_run_is_never_deleted(self):
        self.write("LETTER.DOC", "OLD doc\n")
        self.write("LETTER.TXT", "OLD txt\n")
        self.expect(["OLD", "NEW", "LETTER.*"],
                    header("LETTER.DOC") + "[1] OLD doc\n    NEW doc\n" + count(1) +
                    header("LETTER.TXT") + NO_BACKUP)
        self.assertFiles({"LETTER.BAK": "OLD doc\n", "LETTER.DOC": dos_text("NEW doc\n"),
                          "LETTER.TXT": "OLD txt\n"})

    def test_file_matched_twice(self):
        for second in ("A.TXT", ".\\a.txt", "C:*.TXT"):
            with self.subTest(second=second):
                self.clear()
                self.write("A.TXT", "OLD\n")
                self.expect(["OLD", "NEW", "A.TXT", second],
                            header("A.TXT") + "[1] OLD\n    NEW\n" + count(1) +
                            header(second.replace("*.TXT", "A.TXT").replace("a.txt", "A.TXT")) +
                            NO_BACKUP)
                self.assertFiles({"A.BAK": "OLD\n", "A.TXT": dos_text("NEW\n")})

    def test_own_name_is_its_backup_name(self):
        self.write("X.BAK", "OLD backup\n")
        self.expect(["OLD", "NEW", "X.BAK"], header("X.BAK") + NO_BACKUP)
        self.assertFiles({"X.BAK": "OLD backup\n"})
        # With X.TXT beside it, X.BAK is an old backup of X.TXT and gives way.
        self.write("X.TXT", "OLD text\n")
        self.expect(["OLD", "NEW", "*.*"],
                    header("X.BAK") + NO_BACKUP +
                    header("X.TXT") + "[1] OLD text\n    NEW text\n" + count(1))
        self.assertFiles({"X.BAK": "OLD text\n", "X.TXT": dos_text("NEW text\n")})

    def test_second_file_spec_sees_the_first_ones_results(self):
        self.write("A.TXT", "OLD\n")
        self.write("B.DOC", "OLD\n")
        self.expect(["OLD", "NEW", "*.TXT", "*.*"],
                    header("A.TXT") + "[1] OLD\n    NEW\n" + count(1) +
                    header("A.BAK") + NO_BACKUP + header("A.TXT") + NO_BACKUP +
                    header("B.DOC") + "[1] OLD\n    NEW\n" + count(1))
        self.assertFiles({"A.BAK": "OLD\n", "A.TXT": dos_text("NEW\n"),
                          "B.BAK": "OLD\n", "B.DOC": dos_text("NEW\n")})

    def test_list_file(self):
        self.write("A.TXT", "OLD a\n")
        self.write("B.TXT", "OLD b\n")
        self.write("C.TXT", "OLD c\n")
        self.write("LIST", "B.TXT\n\n  A.TXT\tNONE.*\r\n")
        self.expect(["/ILIST", "OLD", "NEW", "C.TXT"],
                    header("B.TXT") + "[1] OLD b\n    NEW b\n" + count(1) +
                    header("A.TXT") + "[1] OLD a\n    NEW a\n" + count(1) +
                    "NO FILES MATCH NONE.*\n")
        self.assertEqual(self.read("C.TXT"), b"OLD c\n")
        # With one string only, the occurrences are removed.
        self.write("D.TXT", "an OLD one\n")
        self.write("LIST2", "D.TXT")
        self.expect(["/ILIST2", "OLD "],
                    header("D.TXT") + "[1] an OLD one\n    an one\n" + count(1))
        self.assertEqual(self.read("D.TXT"), dos_text("an one\n"))

    def test_missing_list_file_ends_the_run(self):
        self.write("A.TXT", "OLD\n")
        self.expect(["/INOLIST", "OLD", "NEW", "A.TXT"], "CAN'T OPEN INPUT FILE: NOLIST\n")
        self.assertFiles({"A.TXT": "OLD\n"})

    def test_host_spelling_and_permissions_kept(self):
        self.write("notes.txt", "OLD\n", mode=0o640)
        self.write("Mixed.Txt", "OLD\n", mode=0o444)
        self.expect(["OLD", "NEW", "*.TXT"],
                    header("MIXED.TXT") + "[1] OLD\n    NEW\n" + count(1) +
                    header("NOTES.TXT") + "[1] OLD\n    NEW\n" + count(1))
        self.assertFiles({"notes.txt": dos_text("NEW\n"), "notes.bak": "OLD\n",
                          "Mixed.Txt": dos_text("NEW\n"), "Mixed.BAK": "OLD\n"})
        mode = lambda name: stat.S_IMODE(os.stat(self.path(name)).st_mode)
        if WINE:
            # Windows keeps one permission, read-only, which wine shows as a
            # file without write bits: the new text is never read-only.
            writable = lambda name: bool(mode(name) & stat.S_IWUSR)
            self.assertEqual([writable(name) for name in ("notes.txt", "notes.bak", "Mixed.Txt",
                                                          "Mixed.BAK")], [True, True, True, False])
            return
        self.assertEqual(mode("notes.txt"), 0o640)
        self.assertEqual(mode("notes.bak"), 0o640)
        self.assertEqual(mode("Mixed.Txt"), 0o644)  # plus owner write
        self.assertEqual(mode("Mixed.BAK"), 0o444)


class Query(Swap):
    TEXT = "OLD 1\nOLD 2\nkeep\nOLD 3\n"

    def test_answers_from_a_pipe(self):
        # The answers as read and echoed; the end of input counts as "N".
        cases = [
            (["/Quiet"], b"yes please\n\nY\n", ["yes please", "", "Y"],
             "NEW 1\nOLD 2\nkeep\nNEW 3\n"),
            (["/q"], b"y\n", ["y", "", ""], "NEW 1\nOLD 2\nkeep\nOLD 3\n"),
            (["/Q"], b"n\nnY\r\nx", ["n", "nY", "x"], self.TEXT),
        ]
        for options, answers, echoed, result in cases:
            with self.subTest(answers=answers):
                self.clear()
                self.write("A.TXT", self.TEXT)
                self.expect(options + ["OLD", "NEW", "A.TXT"],
                            header("A.TXT") +
                            "[1] OLD 1\n    NEW 1\n" + QUESTION + echoed[0] + "\n" +
                            "[2] OLD 2\n    NEW 2\n" + QUESTION + echoed[1] + "\n" +
                            "[4] OLD 3\n    NEW 3\n" + QUESTION + echoed[2] + "\n" + count(3),
                            stdin=answers)
                self.assertFiles({"A.BAK": self.TEXT, "A.TXT": dos_text(result)})


class Faults(Swap):
    """Real faults: nothing of an original may be lost."""

    @linux_only("file size limits")
    def run_limited(self, args, limit):
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        done = subprocess.run([SWAPTXT, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              preexec_fn=limit_file_size)
        self.assertEqual(done.stderr, b"")
        return done.stdout

    def test_write_failing_part_way(self):
        big = "".join("OLD %04d\n" % i for i in range(400))  # 3600 bytes, 4800 rewritten
        self.write("A.TXT", big)
        self.write("B.TXT", "OLD\n")
        out = self.run_limited(["OLD", "NEW!", "*.TXT"], 4096)
        # The failure shows when the layer hands the text to the host: after some line.
        start = SWAPTXT_BANNER + crlf(header("A.TXT"))
        end = crlf("CAN'T WRITE NEW FILE\n" + header("B.TXT") + "[1] OLD\n    NEW!\n" + count(1))
        self.assertTrue(out.startswith(start) and out.endswith(end), out[-300:])
        shown = "".join("[%d] OLD %04d\n    NEW! %04d\n" % (i + 1, i, i) for i in range(400))
        self.assertTrue(crlf(shown).startswith(out[len(start):-len(end)]))
        self.assertFiles({"A.TXT": big, "A.BAK": big, "B.TXT": dos_text("NEW!\n"),
                          "B.BAK": "OLD\n"})

    @linux_only("mode bits and other users")
    def run_unprivileged(self, args):
        """Runs swaptxt so that file modes bind it: as the owner of the folder
        tree, and when the tests run as root, as nobody (root ignores modes),
        from a copy that nobody can reach wherever the build is."""
        program, user = SWAPTXT, {}
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for root, dirs, names in os.walk(self.dir):
                for name in [root] + [os.path.join(root, n) for n in dirs + names]:
                    os.chown(name, nobody.pw_uid, nobody.pw_gid)
            user = {"user": nobody.pw_uid, "group": nobody.pw_gid, "extra_groups": []}
            program = self.copy_for_others(SWAPTXT, user)
        done = subprocess.run([program, *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              **user)
        self.assertEqual(done.stderr, b"")
        return done.stdout

    def copy_for_others(self, program, user):
        """A copy of program in a new folder that every user may enter, or
        the test skipped when user cannot run it there."""
        folder = tempfile.mkdtemp(prefix="txttools-bin-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)
        copy = os.path.join(folder, os.path.basename(program))
        shutil.copy(program, copy)
        os.chmod(copy, 0o755)
        try:
            subprocess.run([copy], cwd=self.dir, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=True, timeout=60, **user)
        except (OSError, subprocess.CalledProcessError) as error:
            self.skip("nobody cannot run a copy of swaptxt in %s (%s)" % (folder, error))
        return copy

    def test_unwritable_folder(self):
        self.write("RO/A.TXT", "OLD\n")
        os.chmod(self.path("RO"), 0o555)
        self.assertEqual(self.run_unprivileged(["OLD", "NEW", "RO\\*.TXT"]),
                         SWAPTXT_BANNER + crlf(header("RO\\A.TXT") + NO_BACKUP))
        self.assertFiles({"RO/A.TXT": "OLD\n"})

    def test_unreadable_file(self):
        """A file that cannot be read is not backed up, and stays as it was."""
        self.write("A.TXT", "OLD a\n", mode=0o200)
        self.write("B.TXT", "OLD b\n")
        self.assertEqual(self.run_unprivileged(["OLD", "NEW", "*.TXT"]), SWAPTXT_BANNER + crlf(
            header("A.TXT") + NO_BACKUP +
            header("B.TXT") + "[1] OLD b\n    NEW b\n" + count(1)))
        os.chmod(self.path("A.TXT"), 0o600)
        self.assertFiles({"A.TXT": "OLD a\n", "B.TXT": dos_text("NEW b\n"), "B.BAK": "OLD b\n"})

    @linux_only("signals (the console's Ctrl-C is tested in tmux)")
    def test_interrupt_ends_the_commits_under_way(self):
        for i in range(3000):
            self.write("F%04d.TXT" % i, "OLD %d\n" % i)
        proc = subprocess.Popen([SWAPTXT, "OLD", "NEW", "*.TXT"], cwd=self.dir,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while (sum(name.endswith(".BAK") for name in os.listdir(self.dir)) < 100
               and proc.poll() is None and time.monotonic() < deadline):
            time.sleep(0.01)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=60)
        self.assertEqual(err, b"")
        if proc.returncode == 0:
            self.skip("the run ended before the interrupt")
        self.assertTrue(out.endswith(crlf("INTERRUPTED\n")), out[-200:])
        files = self.files()
        # Every file is done (and its count shown), or was put back, or untouched.
        done = 0
        for i in range(3000):
            name, backup, text = "F%04d.TXT" % i, "F%04d.BAK" % i, b"OLD %d\n" % i
            if files[name] == dos_text(b"NEW %d\n" % i):
                self.assertEqual(files[backup], text)
                done += 1
            else:
                self.assertEqual(files[name], text, name)
                self.assertIn(files.get(backup), (None, text), name)
        self.assertGreaterEqual(done, 1)
        self.assertEqual(out.count(crlf(count(1))), done)
        self.assertEqual(len(files), 3000 + sum(name.endswith(".BAK") for name in files))

    @linux_only("signals (the console's Ctrl-C is tested in tmux)")
    def test_interrupt_while_waiting_for_an_answer(self):
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum):
                self.clear()
                self.write("A.TXT", "OLD 1\nOLD 2\n")
                self.write("B.TXT", "OLD\n")
                proc = subprocess.Popen([SWAPTXT, "/Q", "OLD", "NEW", "*.TXT"], cwd=self.dir,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
                proc.stdin.write(b"y\n")
                proc.stdin.flush()
                # Wait for the second question, then interrupt with the pipe still open.
                out = b""
                deadline = time.monotonic() + 30
                while out.count(QUESTION.encode()) < 2 and time.monotonic() < deadline:
                    if select.select([proc.stdout], [], [], 1)[0]:
                        out += os.read(proc.stdout.fileno(), 4096)
                proc.send_signal(signum)
                rest, err = proc.communicate(timeout=30)
                proc.stdin.close()
                self.assertEqual(err, b"")
                self.assertEqual(out + rest, SWAPTXT_BANNER + crlf(
                    header("A.TXT") + "[1] OLD 1\n    NEW 1\n" + QUESTION + "y\n" +
                    "[2] OLD 2\n    NEW 2\n" + QUESTION + "\nINTERRUPTED\n"))
                self.assertFiles({"A.TXT": "OLD 1\nOLD 2\n", "A.BAK": "OLD 1\nOLD 2\n",
                                  "B.TXT": "OLD\n"})


class ManyFiles(Swap):
    def test_output_in_the_order_of_the_files(self):
        """More files than commits may be under way, a file whose lines fill
        the output that waits for earlier commits, and one that cannot be
        backed up: the output is the files' sections one after the other."""
        wide = "OLD " + "x" * 75 + "\n"
        shown, expected = "", {}
        for i in range(150):
            name = "F%03d.TXT" % i
            text = ("no match %d\n" % i if i % 3 == 0 else wide * 4000 if i == 100
                    else "keep\nOLD %d\n" % i)
            self.write(name, text)
            shown += header(name)
            if i == 50:
                self.write("F050.BAK", "old backup", mode=0o444)
                shown += NO_BACKUP
                expected.update({name: text, "F050.BAK": "old backup"})
                continue
            lines = [(n + 1, line) for n, line in enumerate(text.splitlines(True))
                     if "OLD" in line]
            shown += "".join("[%d] %s    %s" % (n, line, line.replace("OLD", "NEW"))
                             for n, line in lines)
            shown += count(len(lines)) if lines else ""
            expected.update({name: dos_text(text.replace("OLD", "NEW")),
                             name[:-4] + ".BAK": text})
        self.expect(["OLD", "NEW", "*.TXT"], shown)
        self.assertFiles(expected)


    @linux_only("permission bits, and a second file system at /dev/shm")
    def test_files_of_two_file_systems_keep_their_modes(self):
        """Many files of one folder, then of a folder on another file system:
        each new text is under its own name, in its own folder, with its
        file's permission bits."""
        if not os.path.isdir("/dev/shm") or os.stat("/dev/shm").st_dev == os.stat(self.dir).st_dev:
            self.skipTest("no second file system at /dev/shm")
        other = tempfile.mkdtemp(prefix="txttools-", dir="/dev/shm")
        self.addCleanup(shutil.rmtree, other)
        os.symlink(other, self.path("shm"))
        # Runs of files of one mode, then another.
        modes = [(0o640, 0o600, 0o444, 0o755, 0o664)[i // 8 % 5] for i in range(80)]
        names = ["%s/F%02d.TXT" % (folder, i) for folder in ("one", "shm") for i in range(40)]
        for i, name in enumerate(names):
            self.write(name, "OLD %d\n" % i, mode=modes[i])
        out = self.swaptxt("OLD", "NEW", "ONE\\*.TXT", "SHM\\*.TXT")
        self.assertEqual(out.count(b"number of occurrences: 1\r\n"), len(names), out)
        self.assertNotIn(b"CAN'T", out)
        for i, name in enumerate(names):
            with open(self.path(name), "rb") as f:
                self.assertEqual(f.read(), dos_text("NEW %d\n" % i), name)
            with open(self.path(name[:-4] + ".BAK"), "rb") as f:
                self.assertEqual(f.read(), b"OLD %d\n" % i, name)
            mode = stat.S_IMODE(os.stat(self.path(name)).st_mode)
            self.assertEqual(mode, modes[i] | 0o200, name)


class TwoRuns(Swap):
    """Two runs over the same folder at once give what one after the other gives."""

    RUNS = (["return", "AAA", "*.TXT"], ["return", "BBB", "*.TXT"])

    def fill(self):
        self.clear()
        # Wine takes some 40 ms a file where Linux and Windows take one or two.
        for i in range(60 if WINE else 300):
            self.write("F%03d.TXT" % i, "orig %d return\nkeep %d\n" % (i, i))

    def test_runs_at_once_equal_one_order(self):
        orders = {}
        for order in ((0, 1), (1, 0)):
            self.fill()
            outputs = [self.swaptxt(*self.RUNS[i]) for i in order]
            orders[order] = (self.files(), dict(zip(order, outputs)))
        for attempt in range(6):
            with self.subTest(attempt=attempt):
                self.fill()
                procs = [subprocess.Popen(command(SWAPTXT, *args), cwd=self.dir,
                                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE) for args in self.RUNS]
                results = [proc.communicate(timeout=60) for proc in procs]
                self.assertEqual([err for _, err in results], [b"", b""])
                outputs = {i: out for i, (out, _) in enumerate(results)}
                files = self.files()
                if (files, outputs) in orders.values():
                    continue
                expected = orders[(0, 1)][0]
                wrong = sorted(name for name in set(files) | set(expected)
                               if files.get(name) != expected.get(name))
                self.fail("neither order: %d entries differ from the first, such as %s"
                          % (len(wrong), wrong[:4]))

    def start_asking(self):
        """A run over A.TXT that waits at its question, holding the folder's
        lock, and what it wrote up to the question."""
        self.write("A.TXT", "return 1\n")
        asking = subprocess.Popen(command(SWAPTXT, "/Q", "return", "AAA", "*.TXT"), cwd=self.dir,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        out = b""
        while QUESTION.encode() not in out:
            self.assertTrue(select.select([asking.stdout], [], [], 30)[0], out)
            more = os.read(asking.stdout.fileno(), 4096)
            self.assertNotEqual(more, b"", out)
            out += more
        return asking, out

    def test_run_waits_behind_a_question(self):
        asking, out = self.start_asking()
        waiting = [subprocess.Popen(command(SWAPTXT, "return", "BBB", "*.TXT"), cwd=self.dir,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                   for _ in range(1 if WINE else 2)]
        time.sleep(0.5)
        self.assertEqual([proc.poll() for proc in waiting], [None] * len(waiting))
        if not WINE:  # a Windows program gets no signals; its console's Ctrl-C is tested in tmux
            # An interrupt ends a waiting run before it touches anything.
            waiting[0].send_signal(signal.SIGINT)
            self.assertEqual(waiting[0].communicate(timeout=30),
                             (SWAPTXT_BANNER + crlf("INTERRUPTED\n"), b""))
            self.assertEqual(waiting[1].poll(), None)
        rest, err = asking.communicate(b"y\n", timeout=30)
        self.assertEqual(out + rest, SWAPTXT_BANNER + crlf(
            header("A.TXT") + "[1] return 1\n    AAA 1\n" + QUESTION + "y\n" + count(1)))
        # The second run went on once the first had ended: it found no occurrence.
        self.assertEqual(waiting[-1].communicate(timeout=30),
                         (SWAPTXT_BANNER + crlf(header("A.TXT")), b""))
        self.assertFiles({"A.TXT": dos_text("AAA 1\n"), "A.BAK": dos_text("AAA 1\n")})

    def test_a_lock_kept_past_the_wait_leaves_the_folder_alone(self):
        asking, out = self.start_asking()
        start = time.monotonic()
        self.assertEqual(self.swaptxt("return", "BBB", "*.TXT"),
                         SWAPTXT_BANNER + crlf("FOLDER IN USE: *.TXT\n"))
        self.assertGreaterEqual(time.monotonic() - start, 9)
        rest, _ = asking.communicate(b"y\n", timeout=30)
        self.assertEqual(out + rest, SWAPTXT_BANNER + crlf(
            header("A.TXT") + "[1] return 1\n    AAA 1\n" + QUESTION + "y\n" + count(1)))
        self.assertFiles({"A.TXT": dos_text("AAA 1\n"), "A.BAK": "return 1\n"})

    @linux_only("flock taken by another user")
    def test_a_reader_holding_the_lock_makes_no_run_wait_forever(self):
        if os.geteuid() != 0:
            self.skip("needs root, to run the holder as nobody")
        self.write("A.TXT", "return 1\n")
        os.chmod(self.dir, 0o755)  # nobody may read the folder, not write it
        nobody = pwd.getpwnam("nobody")
        holder = subprocess.Popen(
            ["python3", "-c", "import fcntl, os, sys, time\n"
             "fcntl.flock(os.open(sys.argv[1], os.O_RDONLY), fcntl.LOCK_EX)\n"
             "print('held', flush=True)\ntime.sleep(60)\n", self.dir],
            stdout=subprocess.PIPE, user=nobody.pw_uid, group=nobody.pw_gid, extra_groups=[])
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline(), b"held\n")
        self.assertEqual(self.swaptxt("return", "BBB", "*.TXT", timeout=30),
                         SWAPTXT_BANNER + crlf("FOLDER IN USE: *.TXT\n"))
        self.assertFiles({"A.TXT": "return 1\n"})


if __name__ == "__main__":
    unittest.main()
