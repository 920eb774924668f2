"""Hostile and large inputs, end to end: bytes no text file holds, huge
lines, huge lists and folders, names no DOS name can be, links that appear
under a name, paths past the host's limit."""
import os
import pwd
import random
import resource
import select
import shutil
import subprocess
import time
import unittest

from harness import (FINDTXT, FINDTXT_BANNER, SWAPTXT, SWAPTXT_BANNER, WINE, Folder, command,
                     crlf, host_path, linux_only)

QUESTION = b"DO YOU WANT TO MAKE THE CHANGE PERMANENT (Y/N)? "


def header(name):
    return b"***** file name = %s\r\n" % name


def occurrences(n):
    return b"number of occurrences: %d\r\n" % n


def dos_text(text):
    return text.replace(b"\n", b"\r\n") + b"\x1a"


def swapped(data, old, new):
    """The new file swaptxt writes for data: read as text (CR LF as LF, a
    Ctrl-Z ends it) in pieces of at most 80 characters up to each LF, old
    replaced by new in each piece, written with CR LF and a Ctrl-Z."""
    text = data.split(b"\x1a")[0].replace(b"\r\n", b"\n")
    pieces, piece = [], b""
    for c in text:
        piece += bytes([c])
        if c == 10 or len(piece) == 80:
            pieces.append(piece)
            piece = b""
    pieces.append(piece)
    return dos_text(b"".join(p.replace(old, new) for p in pieces))


def hit_lines(out):
    return [line for line in out.split(b"\r\n") if line.startswith(b"[")]


class Bytes(Folder):
    """Every display line shown is at most 80 characters with its number;
    the counts are those of the display-line rules."""

    def every_line(self, name, data):
        """findtxt showing every display line of a file: /MNO with a pattern
        that no line holds."""
        self.write(name, data)
        out = self.findtxt("/MNO", "\x7f\x7f", name, timeout=120)
        self.assertTrue(out.startswith(FINDTXT_BANNER + header(name.encode())), out[:200])
        for line in hit_lines(out):
            self.assertLessEqual(len(line), 80, line)
        return out

    def test_one_line_of_ten_megabytes(self):
        n = 10 * 1000 * 1000
        out = self.every_line("BIG.TXT", b"x" * n)
        lines = -(-n // 79)  # 79 columns each, the last completed at the end
        self.assertTrue(out.endswith(occurrences(lines) + b"\r\n"), out[-100:])
        self.assertEqual(len(hit_lines(out)), lines)
        self.write("BIG.TXT", b"x" * n)
        start = time.monotonic()
        self.swaptxt("x", "y", "BIG.TXT", timeout=120)
        self.assertEqual(self.read("BIG.TXT"), b"y" * n + b"\x1a")
        self.assertEqual(self.read("BIG.BAK"), b"x" * n)
        self.assertLess(time.monotonic() - start, 60)

    def test_files_of_one_control_character(self):
        # A form feed ends a display line as CR LF; nine TABs fill 72 columns
        # and the tenth, a blank that does not fit, begins the next line; CRs
        # and Ctrl-Z bytes are characters of a column each, 79 to a line.
        for name, data, lines, shown in (
                ("FF.TXT", b"\x0c" * 5000, 5000, b"\r"),
                ("TAB.TXT", b"\t" * 999, 111, b"\t" * 9),
                ("CR.TXT", b"\r" * 1000, 13, None),
                ("CTRLZ.TXT", b"\x1a" * 1000, 13, b"")):
            with self.subTest(name=name):
                out = self.every_line(name, data)
                self.assertTrue(out.endswith(occurrences(lines) + b"\r\n"), out[-100:])
                if shown is not None:
                    self.assertEqual(hit_lines(out), [b"[%d] %s" % (i, shown)
                                                      for i in range(1, lines + 1)])

    def test_bit_seven_set(self):
        # Bit 7 is cleared and 80h is ignored like a zero byte: the bytes 80h
        # to FFh read as 01h to 7Fh do.
        high = self.every_line("HIGH.TXT", bytes(range(0x80, 0x100)) * 3)
        low = self.every_line("LOW.TXT", bytes(range(0x01, 0x80)) * 3)
        self.assertEqual(high.replace(b"HIGH.TXT", b"LOW.TXT"), low)

    def test_binary_files(self):
        rng = random.Random(6)
        for size in (1, 511, 512, 513, 200000):
            with self.subTest(size=size):
                data = bytes(rng.randrange(256) for _ in range(size))
                out = self.every_line("BIN.DAT", data)
                self.assertIn(occurrences(len(hit_lines(out))), out)
                data = data.replace(b"\x1a", b"") + b"ab\nab"
                self.write("BIN.DAT", data)
                self.swaptxt("ab", "XYZ", "BIN.DAT")
                self.assertEqual(self.read("BIN.DAT"), swapped(data, b"ab", b"XYZ"))
                self.assertEqual(self.read("BIN.BAK"), data)
                os.remove(self.path("BIN.BAK"))


class ManySpecs(Folder):
    def test_list_file_of_100000_file_specs(self):
        for i in range(100):
            self.write("F%04d.TXT" % i, "x\n")
        # Under wine every host call costs a millisecond or so, where Windows
        # takes microseconds: fewer specs there.
        specs = [b"F%04d.TXT" % (i % 200) for i in range(5000 if WINE else 100000)]
        self.write("LIST", b"\r\n".join(specs) + b"\r\n")
        out = self.findtxt("/ILIST", "zzz", timeout=120)
        self.assertEqual(out, FINDTXT_BANNER + b"".join(
            header(spec) if int(spec[1:5]) < 100 else b"NO FILES MATCH %s\r\n" % spec
            for spec in specs))

    def test_list_file_of_random_bytes(self):
        rng = random.Random(66)
        self.write("LIST", bytes(rng.randrange(256) for _ in range(20000)))
        out = self.findtxt("/ILIST", "zzz", timeout=120)
        self.assertTrue(out.startswith(FINDTXT_BANNER))
        # Only the walk's own lines; a Ctrl-Z ends the list early.
        for line in out[len(FINDTXT_BANNER):].split(b"\r\n")[:-1]:
            self.assertTrue(line.startswith((b"INVALID FILE NAME: ", b"NO FILES MATCH ",
                                             b"FILE NAME TOO LONG: ", b"***** file name = ")),
                            line)

    def test_swaptxt_list_file_that_names_itself(self):
        # The list is read on from its open stream while its name takes the
        # new file.
        self.write("A.TXT", "OLD\n")
        self.write("LIST", "LIST\r\nA.TXT\r\n")
        self.assertEqual(self.swaptxt("/ILIST", "OLD", "NEW"), SWAPTXT_BANNER + crlf(
            "***** file name = LIST\n***** file name = A.TXT\n[1] OLD\n    NEW\n"
            "number of occurrences: 1\n\n"))
        self.assertEqual(self.read("LIST"), dos_text(b"LIST\nA.TXT\n"))
        self.assertEqual(self.read("LIST.BAK"), b"LIST\r\nA.TXT\r\n")

    def test_swaptxt_list_file_spec_longer_than_its_line_buffer(self):
        self.write("A.TXT", "OLD\n")
        self.write("LIST", "x" * 100 + " A.TXT\n")
        self.assertEqual(self.swaptxt("/ILIST", "OLD", "NEW"), SWAPTXT_BANNER + crlf(
            "FILE NAME TOO LONG: %s\n" % ("x" * 80) + "***** file name = A.TXT\n"
            "[1] OLD\n    NEW\nnumber of occurrences: 1\n\n"))

    def test_swaptxt_path_longer_than_the_layer_takes(self):
        spec = "D\\" * 3000 + "*.TXT"
        self.assertEqual(self.swaptxt("OLD", "NEW", spec),
                         SWAPTXT_BANNER + crlf("PATH TOO LONG: %s\n" % spec))


class ManyFiles(Folder):
    """A folder of long names: every file found once, with an alias of its
    own, in the same order every time, in about n log n."""

    def fill(self, count):
        for i in range(count):
            name = "a file with a long name, number %05d.text" % i
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(name + "\n")

    def search(self):
        start = time.monotonic()
        out = self.findtxt("long name", "*.*", timeout=300)
        return out, time.monotonic() - start

    def test_fifty_thousand_long_names(self):
        # A tenth of them under wine, where every host call is slow.
        many = 5000 if WINE else 50000
        self.fill(many // 10)
        _, small = self.search()
        self.fill(many)
        out, large = self.search()
        blocks = out[len(FINDTXT_BANNER):].split(b"***** file name = ")[1:]
        self.assertEqual(len(blocks), many)
        aliases = [block.split(b"\r\n")[0] for block in blocks]
        # Each alias once, in DOS-name order, and each opens its own file.
        self.assertEqual(aliases, sorted(set(aliases)))
        contents = {block.split(b"\r\n")[1] for block in blocks}
        self.assertEqual(len(contents), many)
        self.assertEqual(self.search()[0], out)
        # Ten times the files in well under a hundred times the time.
        self.assertLess(large, 40 * small + 2, (small, large))


@linux_only("names that Windows cannot hold (control characters, bytes that are not UTF-8)")
class OddNames(Folder):
    NAMES = [b"a b.txt", b"tab\there.txt", b"ctl\x01.txt", b"\xff\xfe.txt", b"new\nline.txt",
             b"trailing dot.", b"Upper Lower.TxT", b"-"]

    def test_found_once_searched_and_rewritten(self):
        for i, name in enumerate(self.NAMES):
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as f:
                f.write(b"OLD %d\n" % i)
        out = self.findtxt("OLD", "*.*")
        self.assertEqual(sorted(line[4:] for line in hit_lines(out)),
                         [b"OLD %d" % i for i in range(len(self.NAMES))])
        self.assertEqual(out.count(b"***** file name = "), len(self.NAMES))
        self.swaptxt("OLD", "NEW", "*.*")
        files = {}
        for name in os.listdir(os.fsencode(self.dir)):
            with open(os.path.join(os.fsencode(self.dir), name), "rb") as f:
                files[name] = f.read()
        # Every name holds its new text; beside it one backup of the old.
        for i, name in enumerate(self.NAMES):
            self.assertEqual(files.pop(name), dos_text(b"NEW %d\n" % i), name)
        self.assertEqual(sorted(files.values()), [b"OLD %d\n" % i for i in range(len(self.NAMES))])
        self.assertTrue(all(name.upper().endswith(b".BAK") for name in files), files)

    @linux_only("names that differ in case alone")
    def test_each_file_is_rewritten_from_its_own_text(self):
        """Case twins and an old backup: whichever name a FileSpec gives, the
        file found is the one read and replaced, and both originals are
        kept."""
        self.write("LETTER.DOC", "doc1\n")
        self.write("LETTER.doc", "doc2\n")
        self.write("letter.bak", "an earlier backup\n")
        self.swaptxt("doc", "DOC", "LETTER~1.DOC", "LETTER.DOC")
        self.assertEqual(self.read("LETTER.DOC"), dos_text(b"DOC1\n"))
        self.assertEqual(self.read("LETTER.doc"), dos_text(b"DOC2\n"))
        backups = sorted(self.read(name) for name in os.listdir(self.dir)
                         if name.upper() == "LETTER.BAK")
        self.assertEqual(backups, [b"doc1\n", b"doc2\n"])


class Links(Folder):
    @linux_only("symbolic links, which wine shows as the files they name")
    def test_file_that_is_a_link(self):
        """The link itself becomes the backup; what it points to is never
        written."""
        outside = self.write("OUT/B.TXT", "OLD outside\n")
        os.mkdir(self.path("IN"))
        os.symlink(outside, self.path("IN/A.TXT"))
        self.swaptxt("OLD", "NEW", "IN\\A.TXT")
        self.assertEqual(self.read("OUT/B.TXT"), b"OLD outside\n")
        self.assertEqual(os.readlink(self.path("IN/A.BAK")), outside)
        self.assertFalse(os.path.islink(self.path("IN/A.TXT")))
        self.assertEqual(self.read("IN/A.TXT"), dos_text(b"NEW outside\n"))

    @linux_only("owners of symbolic links")
    @unittest.skipUnless(hasattr(os, "geteuid") and os.geteuid() == 0, "needs root to give a link away")
    def test_another_users_link_is_not_followed(self):
        """A link that another user owns could lead a run to anything the
        run may read: it is not found, and what it names is not touched."""
        secret = self.write("PRIVATE/SECRET", "TOPSECRET root's\n", mode=0o600)
        self.write("SHARED/A.TXT", "TOPSECRET shared\n")
        os.symlink(secret, self.path("SHARED/LEAK.TXT"))
        os.lchown(self.path("SHARED/LEAK.TXT"), pwd.getpwnam("nobody").pw_uid, -1)
        self.assertEqual(self.findtxt("TOPSECRET", "SHARED\\*.TXT"), FINDTXT_BANNER + crlf(
            "***** file name = SHARED\\A.TXT\n[1] TOPSECRET shared\nnumber of occurrences: 1\n\n"))
        self.assertEqual(self.swaptxt("TOPSECRET", "XXX", "SHARED\\LEAK.TXT"),
                         SWAPTXT_BANNER + crlf("NO FILES MATCH SHARED\\LEAK.TXT\n"))
        self.assertEqual(os.readlink(self.path("SHARED/LEAK.TXT")), secret)
        self.assertFalse(os.path.exists(self.path("SHARED/LEAK.BAK")))
        self.assertEqual(self.read("PRIVATE/SECRET"), b"TOPSECRET root's\n")

    def test_new_file_never_written_through_a_link_that_appeared(self):
        """A link put in the place of the file while swaptxt waits for an
        answer: the new file is not committed through it or over it, and
        nothing is lost."""
        self.write("A.TXT", "OLD\n")
        victim = self.write("VICTIM", "someone else's\n")
        run = subprocess.Popen(command(SWAPTXT, "/Q", "OLD", "NEW", "A.TXT"), cwd=self.dir,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        shown = b""
        deadline = time.monotonic() + 30
        while not shown.endswith(QUESTION) and time.monotonic() < deadline:
            if select.select([run.stdout], [], [], 1)[0]:
                shown += os.read(run.stdout.fileno(), 4096)
        os.unlink(self.path("A.TXT"))
        os.symlink(victim, self.path("A.TXT"))
        out, err = run.communicate(b"Y\n", timeout=30)
        self.assertEqual(err, b"")
        self.assertEqual(shown + out, SWAPTXT_BANNER + crlf(
            "***** file name = A.TXT\n[1] OLD\n    NEW\n") + QUESTION + crlf(
            "Y\nCAN'T WRITE NEW FILE\nCAN'T RESTORE FILE FROM BACKUP\n"))
        self.assertEqual(self.read("VICTIM"), b"someone else's\n")
        self.assertEqual(os.readlink(self.path("A.TXT")), victim)
        self.assertEqual(self.read("A.BAK"), b"OLD\n")


class Lists(Folder):
    """The /I and /O lists: only a regular file, never through another
    user's link, and never a wait; a failed write to /O ends the run."""

    def ends_with(self, out, message):
        self.assertTrue(out.endswith(message.encode() + b"\r\n"), out)

    def test_what_is_not_a_regular_file_is_refused_at_once(self):
        self.write("A.TXT", "x\n")
        os.mkfifo(self.path("F.LST"))
        zero = host_path("/dev/zero")
        for program, args, message in (
                (FINDTXT, ["/IF.LST", "x"], "CAN'T OPEN INPUT FILE: F.LST"),
                (SWAPTXT, ["/IF.LST", "x", "y"], "CAN'T OPEN INPUT FILE: F.LST"),
                (FINDTXT, ["/OF.LST", "x", "A.TXT"], "CAN'T OPEN OUTPUT FILE: F.LST"),
                (FINDTXT, ["/I" + zero, "x"], "CAN'T OPEN INPUT FILE: " + zero),
                (SWAPTXT, ["/I" + zero, "x", "y"], "CAN'T OPEN INPUT FILE: " + zero)):
            done = subprocess.run(command(program, *args), cwd=self.dir, timeout=20,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
            self.ends_with(done.stdout, message)
            self.assertEqual(done.returncode, 2, args)
        self.assertEqual(self.read("A.TXT"), b"x\n")

    @linux_only("owners of symbolic links")
    def test_a_link_is_followed_only_when_the_user_owns_it(self):
        if os.geteuid() != 0:
            self.skip("needs root, to give a link to another user")
        self.write("A.TXT", "x\n")
        self.write("REAL.LST", "A.TXT\n")
        os.symlink("REAL.LST", self.path("MINE.LST"))
        os.symlink("REAL.LST", self.path("THEIRS.LST"))
        os.lchown(self.path("THEIRS.LST"), pwd.getpwnam("nobody").pw_uid, -1)
        report = header(b"A.TXT") + b"[1] x\r\n" + occurrences(1) + b"\r\n"
        self.assertEqual(self.findtxt("/IMINE.LST", "x"), FINDTXT_BANNER + report)
        self.assertEqual(self.findtxt("/OMINE.LST", "x", "A.TXT"), FINDTXT_BANNER + report)
        self.assertEqual(self.read("REAL.LST"), b"A.TXT\nA.TXT\r\n")
        self.ends_with(self.findtxt("/ITHEIRS.LST", "x"), "CAN'T OPEN INPUT FILE: THEIRS.LST")
        self.ends_with(self.swaptxt("/ITHEIRS.LST", "x", "y"),
                       "CAN'T OPEN INPUT FILE: THEIRS.LST")
        self.ends_with(self.findtxt("/OTHEIRS.LST", "x", "A.TXT"),
                       "CAN'T OPEN OUTPUT FILE: THEIRS.LST")
        self.assertEqual(self.read("REAL.LST"), b"A.TXT\nA.TXT\r\n")
        self.assertEqual(self.read("A.TXT"), b"x\n")

    @linux_only("a file system mounted by the test")
    def test_a_full_disk_ends_the_run_after_the_report_so_far(self):
        os.mkdir(self.path("FULL"))
        if os.geteuid() != 0 or subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", self.path("FULL")],
                stderr=subprocess.DEVNULL).returncode != 0:
            self.skip("cannot mount a small tmpfs")
        try:
            with open(self.path("FULL/PAD"), "wb") as f:
                f.write(b"p" * 4096)
            self.write("A.TXT", "x\n")
            self.write("B.TXT", "x\n")
            done = subprocess.run([FINDTXT, "/OFULL\\HITS.LST", "x", "*.TXT"], cwd=self.dir,
                                  stdout=subprocess.PIPE, timeout=20)
        finally:
            subprocess.run(["umount", self.path("FULL")])
        self.assertEqual(done.stdout, FINDTXT_BANNER + header(b"A.TXT") + b"[1] x\r\n" +
                         occurrences(1) + b"\r\nCAN'T OPEN OUTPUT FILE: FULL\\HITS.LST\r\n")
        self.assertEqual(done.returncode, 2)


@linux_only("address-space limits")
class LowLimits(Folder):
    """Under a low limit a run ends with its report or a message, never by a
    signal."""

    def run_limited(self, args, value, kind=resource.RLIMIT_AS):
        def limit():
            resource.setrlimit(kind, (value, value))
        # A leak check at the exit of a sanitizer build needs descriptors and
        # memory of its own, which these limits deny it.
        env = dict(os.environ)
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        return subprocess.run(args, cwd=self.dir, stdin=subprocess.DEVNULL, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                              preexec_fn=limit)

    def test_address_space_from_4_to_12_megabytes(self):
        report = header(b"A.TXT") + b"[1] hello x\r\n" + occurrences(1) + b"\r\n"
        for program, args, whole in (
                (FINDTXT, ["x", "A.TXT"], FINDTXT_BANNER + report),
                (SWAPTXT, ["x", "y", "A.TXT"],
                 SWAPTXT_BANNER + report.replace(b"\r\nnumber", b"\r\n    hello y\r\nnumber"))):
            # Under the lowest limits the dynamic loader itself dies before the
            # program starts; from the first limit that it survives on, every
            # run must end by an exit.
            loaded = False
            for kib in range(4096, 12288, 128):
                self.write("A.TXT", "hello x\n")
                if os.path.exists(self.path("A.BAK")):
                    os.remove(self.path("A.BAK"))
                done = self.run_limited([program, *args], kib * 1024)
                what = "%s under %d KiB: %r" % (program, kib, done.stdout[-120:])
                loaded = loaded or done.returncode >= 0
                if not loaded:
                    continue
                self.assertGreaterEqual(done.returncode, 0, what)
                if done.returncode == 127 and done.stdout == b"":
                    continue  # the loader found no room for the program
                if done.returncode == 0:
                    self.assertEqual(done.stdout, whole, what)
                else:
                    self.assertEqual(done.returncode, 2, what)
                    self.assertTrue(done.stdout.endswith(b"NOT ENOUGH MEMORY\r\n"), what)


    def test_few_open_files_give_a_message_or_a_working_run(self):
        whole = SWAPTXT_BANNER + header(b"A.TXT") + b"[1] x\r\n    y\r\n" + occurrences(1) + b"\r\n"
        for files in range(4, 12):
            self.write("A.TXT", "x\n")
            if os.path.exists(self.path("A.BAK")):
                os.remove(self.path("A.BAK"))
            done = self.run_limited([SWAPTXT, "x", "y", "A.TXT"], files, resource.RLIMIT_NOFILE)
            what = "%d files: %r" % (files, done.stdout)
            if done.returncode == 0:
                self.assertEqual(done.stdout, whole, what)
            else:
                self.assertEqual(done.returncode, 2, what)
                self.assertNotIn(b"NO FILES MATCH", done.stdout, what)
                self.assertEqual(self.read("A.TXT"), b"x\n", what)


class LongHostPaths(Folder):
    """Folders nested past the host's limit of 4096 bytes for a path, reached
    by short DOS names (aliases)."""

    def tearDown(self):
        # The harness walks the folder by path names, which these outgrow.
        for top in ("d" * 250, "f" * 250):
            shutil.rmtree(os.path.join(self.dir, top), ignore_errors=True)
        super().tearDown()

    def nest(self, names):
        fd = os.open(self.dir, os.O_RDONLY)
        for name in names:
            os.mkdir(name, dir_fd=fd)
            inner = os.open(name, os.O_RDONLY, dir_fd=fd)
            os.close(fd)
            fd = inner
        return fd

    def put(self, fd, name, data):
        f = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, data)
        os.close(f)

    def read_at(self, fd, name):
        f = os.open(name, os.O_RDONLY, dir_fd=fd)
        data = os.read(f, 100)
        os.close(f)
        return data

    def test_paths_longer_than_windows_max_path(self):
        # Past the 260 characters of Windows' MAX_PATH: reached with \\?\ there.
        fd = self.nest(["d" * 250] * 6)
        self.put(fd, "A.TXT", b"OLD\n")
        folder = "DDDDDD~1\\" * 6
        self.assertEqual(self.swaptxt("OLD", "NEW", folder + "*.TXT"), SWAPTXT_BANNER + crlf(
            "***** file name = %sA.TXT\n[1] OLD\n    NEW\nnumber of occurrences: 1\n\n" % folder))
        self.assertEqual(self.read_at(fd, "A.TXT"), dos_text(b"NEW\n"))
        self.assertEqual(self.read_at(fd, "A.BAK"), b"OLD\n")
        os.close(fd)

    # Wine's own path of a file is its Linux path, longer than the Windows
    # path, and Linux's limit of 4096 bytes stops it before the layer's.
    @unittest.skipIf(WINE, "wine's Linux paths are longer than the Windows ones")
    def test_files_past_the_limit_are_refused(self):
        # 16 folders of 250 characters and one of 60: 4077 bytes of folders.
        fd = self.nest(["d" * 250] * 16 + ["e" * 60])
        self.put(fd, "A.TXT", b"OLD\n")
        self.put(fd, "a long name past the limit.txt", b"OLD\n")
        folder = "DDDDDD~1\\" * 16 + "EEEEEE~1\\"
        find = self.findtxt("OLD", folder + "*.TXT")
        self.assertEqual(find, FINDTXT_BANNER + crlf(
            "***** file name = %sA.TXT\n[1] OLD\nnumber of occurrences: 1\n\n"
            "***** file name = %sALONGN~1.TXT\nCAN'T OPEN FILE\n" % (folder, folder)))
        swap = self.swaptxt("OLD", "NEW", folder + "*.TXT")
        self.assertEqual(swap, SWAPTXT_BANNER + crlf(
            "***** file name = %sA.TXT\n[1] OLD\n    NEW\nnumber of occurrences: 1\n\n"
            "***** file name = %sALONGN~1.TXT\nCAN'T CREATE BACKUP FILE\n" % (folder, folder)))
        self.assertEqual(self.read_at(fd, "A.TXT"), dos_text(b"NEW\n"))
        self.assertEqual(self.read_at(fd, "a long name past the limit.txt"), b"OLD\n")
        deeper = self.nest(["f" * 250] * 18)
        self.put(deeper, "B.TXT", b"OLD\n")
        spec = "FFFFFF~1\\" * 18 + "*.TXT"
        self.assertEqual(self.findtxt("OLD", spec),
                         FINDTXT_BANNER + crlf("NO FILES MATCH %s\n" % spec))
        os.close(fd)
        os.close(deeper)


@unittest.skipIf(WINE, "the Windows programs are linked statically")
@unittest.skipIf("ASAN_OPTIONS" in os.environ or "TSAN_OPTIONS" in os.environ,
                 "a sanitizer's runtime needs libraries of its own")
class Startup(unittest.TestCase):
    def test_programs_need_only_the_c_library(self):
        """A start that loads the C++ runtime too costs a short run a third
        of its time (a static with a guard inside a function is enough)."""
        for program in (FINDTXT, SWAPTXT):
            dynamic = subprocess.run(["readelf", "-d", program], stdout=subprocess.PIPE,
                                     check=True).stdout.decode()
            needed = [line.split("[")[1].rstrip("]") for line in dynamic.splitlines()
                      if "(NEEDED)" in line]
            self.assertEqual(needed, ["libc.so.6"], program)


if __name__ == "__main__":
    unittest.main()
