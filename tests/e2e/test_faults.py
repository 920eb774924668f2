"""Injected faults: the fault build of each program fails the Nth operation of
one kind (TXT_FAULT), for every N the run reaches, and after every run the
messages, the way the run went on and, for swaptxt, every file's content are
checked."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import FINDTXT_BANNER, SWAPTXT_BANNER, WINE, command, crlf, host_path

FINDTXT_FAULTS = os.environ.get("FINDTXT_FAULTS", "build/tests/findtxt_faults")
SWAPTXT_FAULTS = os.environ.get("SWAPTXT_FAULTS", "build/tests/swaptxt_faults")
KINDS = ("read", "write", "create", "open", "rename", "delete", "allocate")
CRASHED = 86  # the exit status of a run ended by crash:N
HEADER = b"***** file name = "
WORKERS = min(8, os.cpu_count() or 1)


# A fixture's files by name: their bytes, or their bytes and permission bits.
def write_tree(folder, files):
    for name, data in files.items():
        mode = None
        if isinstance(data, tuple):
            data, mode = data
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(os.path.join(folder, name), mode)


def read_tree(folder):
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


class Outcome:
    def __init__(self, spec, status, out, err, files, fired):
        self.spec, self.status, self.out, self.err = spec, status, out, err
        self.files, self.fired = files, fired

    def __repr__(self):
        return "TXT_FAULT=%s (exit %s)\n%s" % (self.spec, self.status,
                                              self.out.decode("latin-1"))


def run_once(program, args, fixture, spec, scratch):
    """One run in a fresh copy of the fixture with TXT_FAULT=spec; it counts
    as fired when the last fault of spec was reached. Under wine, a run that
    neither reached its fault nor ended normally is tried again: with many
    programs at once, wine now and then fails to start one."""
    for _ in range(3 if WINE else 1):
        outcome = run_fixture(program, args, fixture, spec, scratch)
        if outcome.fired or outcome.status == 0:
            break
    return outcome


def run_fixture(program, args, fixture, spec, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    work = os.path.join(folder, "work")
    os.mkdir(work)
    write_tree(work, fixture)
    log = os.path.join(folder, "fired")
    env = dict(os.environ, TXT_FAULT=spec, TXT_FAULT_LOG=host_path(log))
    done = subprocess.run(command(program, *args), cwd=work, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    last = spec.split(",")[-1].rstrip("+").replace(":", " ")
    fired = False
    if os.path.exists(log):
        with open(log) as f:
            fired = last + "\n" in f.readlines()
    err = done.stderr
    if WINE and spec.startswith("crash:"):
        # A process that ends at once while another of its threads is talking
        # to wine's server makes wine complain; Windows says nothing.
        err = b"".join(line for line in err.splitlines(keepends=True)
                       if not line.startswith(b"wine client error:"))
    outcome = Outcome(spec, done.returncode, done.stdout, err, read_tree(work), fired)
    shutil.rmtree(folder)
    return outcome


def every_fault(program, args, fixture, make_spec, scratch):
    """Runs with make_spec(n) for n = 1, 2, ... until a run whose last fault
    was not reached; the outcomes of the runs whose last fault fired."""
    outcomes = []
    n = 1
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        while True:
            batch = list(pool.map(lambda k: run_once(program, args, fixture, make_spec(k),
                                                     scratch), range(n, n + WORKERS)))
            for outcome in batch:
                if not outcome.fired:
                    return outcomes
                outcomes.append(outcome)
            n += WORKERS


ERROR_MESSAGES = (b"CAN'T ", b"NO FILES MATCH ", b"NOT ENOUGH MEMORY", b"INVALID FILE NAME: ",
                  b"PATH TOO LONG: ", b"FILE NAME TOO LONG: ")


def exit_status(out):
    """The status a run that wrote out ends with: 2 after an error message,
    else 0 when it reported a hit or replaced an occurrence (no run here
    refuses a change), else 1."""
    lines = out.split(b"\r\n")
    if any(line.startswith(ERROR_MESSAGES) for line in lines):
        return 2
    return 0 if any(line.startswith(b"number of occurrences: ") for line in lines) else 1


def sections(out, banner):
    """The output after the banner: the text before the first file name line
    and a list of (file name, body lines) for each file name line."""
    assert out.startswith(banner), out[:200]
    rest = out[len(banner):]
    parts = rest.split(HEADER)
    found = []
    for part in parts[1:]:
        lines = part.split(b"\r\n")
        assert lines[-1] == b"", part
        found.append((lines[0].decode("latin-1"), [line + b"\r\n" for line in lines[1:-1]]))
    return parts[0], found


def dos_text(text):
    return text.replace(b"\n", b"\r\n") + b"\x1a"


class FaultRuns(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="txtfaults-")

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def outcomes(self, program, args, fixture, make_spec):
        found = every_fault(program, args, fixture, make_spec, self.scratch)
        for outcome in found:
            self.assertEqual(outcome.err, b"", outcome)
        return found

    def each_kind(self, program, args, fixture):
        """Fails every operation of each kind in turn; check(kind, outcome)
        judges each run. The number of fault points of each kind."""
        reached = {}
        for kind in KINDS:
            found = self.outcomes(program, args, fixture, lambda n, kind=kind: "%s:%d" % (kind, n))
            reached[kind] = len(found)
            for outcome in found:
                self.check(kind, outcome)
                self.assertEqual(outcome.status, exit_status(outcome.out), outcome)
        print("\n%s: fault points %s" % (os.path.basename(program), reached))
        return reached

    def normal_run(self, program, args, fixture):
        outcome = run_once(program, args, fixture, "", self.scratch)
        self.assertEqual(outcome.status, 0, outcome)
        self.assertEqual(outcome.err, b"")
        return outcome


# ---- swaptxt ----------------------------------------------------------------

# Lines of 79 characters and a line end, one piece each; BIG.DOC is longer
# than the layer's read and write chunks.
BIG = b"".join((b"OLD %04d " % i if i % 150 == 0 else b"line %04d" % i) + b"x" * 70 + b"\n"
               for i in range(900))
SWAP_FILES = {
    "LIST": b"*.TXT\r\nB*.DOC\r\n",
    "A.TXT": b"OLD one\nno match\nOLD OLD two\n",
    "C.TXT": b"nothing here\n",
    "C.BAK": b"a backup of an earlier run\n",
    "BIG.DOC": BIG,
}
SWAP_ARGS = ["/ILIST", "OLD", "NEW"]
# The FileSpecs in the list and the files each one gives.
SWAP_SPECS = SWAP_FILES["LIST"].split()
SWAP_GROUPS = [["A.TXT", "C.TXT"], ["BIG.DOC"]]
SWAPPED = ["A.TXT", "C.TXT", "BIG.DOC"]
# Messages of a failed file step, by the kind of fault, and whether lines
# may have been shown before the failure.
SWAP_MESSAGES = {
    "read": {b"CAN'T READ BACKUP FILE\r\n": True},
    "write": {b"CAN'T WRITE NEW FILE\r\n": True},
    "create": {b"CAN'T CREATE NEW FILE\r\n": False},
    "open": {b"CAN'T CREATE BACKUP FILE\r\n": False},
    "rename": {b"CAN'T CREATE BACKUP FILE\r\n": False},
    "delete": {b"CAN'T CREATE BACKUP FILE\r\n": False},
    # The layer's record of renamed files, or the folder's names a rename needs.
    "allocate": {b"CAN'T CREATE BACKUP FILE\r\n": False},
}


def backup_of(name):
    return name.split(".")[0] + ".BAK"


class Swaptxt(FaultRuns):
    def setUp(self):
        super().setUp()
        normal = self.normal_run(SWAPTXT_FAULTS, SWAP_ARGS, SWAP_FILES)
        self.normal_sections = sections(normal.out, SWAPTXT_BANNER)[1]
        self.assertEqual([name for name, _ in self.normal_sections], SWAPPED)
        self.rewritten = {name: normal.files[name] for name in SWAPPED}
        for name in SWAPPED:
            self.assertEqual(self.rewritten[name],
                             dos_text(SWAP_FILES[name].replace(b"OLD", b"NEW")))

    def assertUntouched(self, files, name, outcome):
        """name holds its original, its backup nothing new."""
        self.assertEqual(files.get(name), SWAP_FILES[name], outcome)
        backup = backup_of(name)
        self.assertIn(files.get(backup), (None, SWAP_FILES.get(backup), SWAP_FILES[name]),
                      outcome)

    def assertDone(self, files, name, outcome):
        self.assertEqual(files.get(name), self.rewritten[name], outcome)
        self.assertEqual(files.get(backup_of(name)), SWAP_FILES[name], outcome)

    def assertOnlyTheFiles(self, files, outcome):
        expected = {"LIST"} | set(SWAPPED) | {backup_of(name) for name in SWAPPED}
        self.assertLessEqual(set(files), expected, outcome)

    def check(self, kind, outcome):
        """The output and the files after a run with one failed operation."""
        files = outcome.files
        self.assertOnlyTheFiles(files, outcome)
        if outcome.out in (SWAPTXT_BANNER + b"CAN'T OPEN INPUT FILE: LIST\r\n", SWAPTXT_BANNER):
            # The list file could not be opened (where the open needs the
            # folder's names, for want of memory too) or read: nothing was touched.
            kinds = ("open", "allocate") if outcome.out != SWAPTXT_BANNER else ("read",)
            self.assertIn(kind, kinds, outcome)
            self.assertEqual(files, SWAP_FILES, outcome)
            return
        before, found = sections(outcome.out, SWAPTXT_BANNER)
        if kind == "allocate" and any(lost in outcome.out for lost in self.LOST):
            self.check_lost_group(outcome, before, found)
            return
        self.assertEqual(before, b"", outcome)
        self.assertEqual([name for name, _ in found], SWAPPED, outcome)
        failed = [(name, body) for (name, body), (_, normal) in zip(found, self.normal_sections)
                  if body != normal]
        # Only an open that found no old backup to delete, or memory that the
        # run could do without, can fail unseen. A failed sync of a folder
        # fails every file of the FileSpec that was named with it.
        most = 0 if kind not in SWAP_MESSAGES else 1
        if kind == "write":
            most = max(len(group) for group in SWAP_GROUPS)
        self.assertLessEqual(len(failed), most, outcome)
        if len(failed) > 1:
            self.assertIn([name for name, _ in failed], SWAP_GROUPS, outcome)
        if not failed:
            self.assertIn(kind, ("open", "allocate"), outcome)
        for name, body in failed:
            normal = dict(self.normal_sections)[name]
            message = body[-1]
            self.assertIn(message, SWAP_MESSAGES[kind], outcome)
            shown = body[:-1]
            self.assertEqual(shown, normal[:len(shown)], outcome)
            if not SWAP_MESSAGES[kind][message]:
                self.assertEqual(shown, [], outcome)
            self.assertUntouched(files, name, outcome)
            if message != b"CAN'T CREATE BACKUP FILE\r\n":
                self.assertEqual(files.get(backup_of(name)), SWAP_FILES[name], outcome)
        for name in SWAPPED:
            if name not in dict(failed):
                self.assertDone(files, name, outcome)

    LOST = (b"NOT ENOUGH MEMORY\r\n",)

    def check_lost_group(self, outcome, before, found):
        """No name node, or no table of the folder's names for the search:
        the files of one FileSpec are passed over."""
        names = [name for name, _ in found]
        if before in self.LOST:
            lost, kept = SWAP_GROUPS[0], SWAP_GROUPS[1]
            self.assertEqual(names, kept, outcome)
        else:
            lost, kept = SWAP_GROUPS[1], SWAP_GROUPS[0]
            self.assertEqual(names, kept, outcome)
            self.assertIn(found[-1][1][-1], self.LOST, outcome)
            found[-1] = (found[-1][0], found[-1][1][:-1])
        for name, body in found:
            self.assertEqual(body, dict(self.normal_sections)[name], outcome)
            self.assertDone(outcome.files, name, outcome)
        for name in lost:
            self.assertUntouched(outcome.files, name, outcome)

    def test_each_operation_fails_in_turn(self):
        reached = self.each_kind(SWAPTXT_FAULTS, SWAP_ARGS, SWAP_FILES)
        # Every kind is reached: a list file, three backups, two FileSpecs.
        # Memory: the table of the folder's names (six blocks, with the
        # run's set of tables), the found names of each search, three name
        # nodes, and the record of renamed files.
        self.assertEqual(reached["allocate"], 12)
        self.assertEqual(reached["rename"], 3)
        self.assertGreater(reached["write"], 900)
        self.assertGreaterEqual(reached["read"], 4)

    def test_killed_before_each_operation(self):
        """crash:N ends the run at once before its Nth operation, as a kill
        would: every file is untouched, done, or whole in its backup."""
        found = self.outcomes(SWAPTXT_FAULTS, SWAP_ARGS, SWAP_FILES, lambda n: "crash:%d" % n)
        print("\nswaptxt_faults: killed at %d points" % len(found))
        self.assertGreater(len(found), 900)
        for outcome in found:
            self.assertEqual(outcome.status, CRASHED, outcome)
            files = outcome.files
            if WINE:
                # Windows has no unnamed files: a killed run may leave the
                # hidden temporary it was writing, never under a name a tool
                # reports.
                files = {name: data for name, data in files.items()
                         if not name.startswith(".~tmp")}
            self.assertOnlyTheFiles(files, outcome)
            states = []
            for name in SWAPPED:
                if files.get(name) == self.rewritten[name]:
                    self.assertEqual(files.get(backup_of(name)), SWAP_FILES[name], outcome)
                    states.append("done")
                elif name not in files:
                    self.assertEqual(files.get(backup_of(name)), SWAP_FILES[name], outcome)
                    states.append("renamed")
                else:
                    self.assertUntouched(files, name, outcome)
                    states.append("untouched")
            # The files are handled one after the other; the commits of a
            # FileSpec's files may overlap, but the next FileSpec starts only
            # once they have all ended.
            self.assertEqual(states, sorted(states), outcome)
            first_group = states[:len(SWAP_GROUPS[0])]
            if states[len(first_group):] != ["untouched"] * len(SWAP_GROUPS[1]):
                self.assertEqual(first_group, ["done"] * len(first_group), outcome)

    def test_a_failed_write_leaves_the_file_under_its_name(self):
        """The file keeps its name while its new text is written: a failed
        write leaves it there as it was, with its backup a second name."""
        outcome = run_once(SWAPTXT_FAULTS, ["OLD", "NEW", "A.TXT"], {"A.TXT": b"OLD\n"},
                           "write:1", self.scratch)
        self.assertEqual(outcome.out, SWAPTXT_BANNER + crlf(
            b"***** file name = A.TXT\n[1] OLD\n    NEW\nCAN'T WRITE NEW FILE\n"), outcome)
        self.assertEqual(outcome.files, {"A.TXT": b"OLD\n", "A.BAK": b"OLD\n"}, outcome)

    def test_restore_after_a_failed_write_fails_too(self):
        """A read-only file is renamed to its backup first. Its first write
        fails; then each operation of the restore in turn, and at the last
        the rename back: the file is never lost."""
        fixture = {"A.TXT": (b"OLD\n", 0o444)}
        args = ["OLD", "NEW", "A.TXT"]
        # The operations of the run before the restore: one open (the
        # backup), one create, one read, one write, one rename. The restore copies first and links when the copy
        # fails; with both failing the backup is renamed back.
        for later, before in (("open:%d", 1), ("create:%d", 1), ("read:%d", 1),
                              ("write:%d", 1), ("create:2+,rename:%d", 1)):
            found = self.outcomes(SWAPTXT_FAULTS, args, fixture,
                                  lambda n, l=later, b=before: "write:1," + l % (n + b))
            self.assertGreaterEqual(len(found), 1, later)
            for outcome in found:
                self.assertEqual(set(outcome.files) - {"A.TXT", "A.BAK"}, set(), outcome)
                # Restored, or the backup renamed back, or left whole as the backup.
                self.assertIn(outcome.files.get("A.BAK"), (b"OLD\n", None), outcome)
                shown = SWAPTXT_BANNER + crlf(b"***** file name = A.TXT\n[1] OLD\n    NEW\n"
                                              b"CAN'T WRITE NEW FILE\n")
                if "A.TXT" in outcome.files:
                    self.assertEqual(outcome.out, shown, outcome)
                    self.assertEqual(outcome.files["A.TXT"], b"OLD\n", outcome)
                else:
                    self.assertEqual(outcome.out,
                                     shown + b"CAN'T RESTORE FILE FROM BACKUP\r\n", outcome)
                    self.assertEqual(outcome.files["A.BAK"], b"OLD\n", outcome)

    def test_no_failed_allocation_costs_an_earlier_backup(self):
        """Two files share one backup name, which the second may not take from
        the first: whichever block of memory fails, each file is untouched or
        rewritten with its original in the backup."""
        fixture = {"A.DOC": b"OLD doc\n", "A.TXT": b"OLD txt\n"}
        found = self.outcomes(SWAPTXT_FAULTS, ["OLD", "NEW", "A.*"], fixture,
                              lambda n: "allocate:%d" % n)
        self.assertGreaterEqual(len(found), 10)
        for outcome in found:
            self.assertLessEqual(set(outcome.files), {"A.DOC", "A.TXT", "A.BAK"}, outcome)
            for name, data in fixture.items():
                if outcome.files.get(name) != data:
                    self.assertEqual(outcome.files.get(name),
                                     dos_text(data.replace(b"OLD", b"NEW")), outcome)
                    self.assertEqual(outcome.files.get("A.BAK"), data, outcome)

    def test_a_file_lost_to_its_backup_leaves_the_others_their_names(self):
        """The first file's write, both ways of restoring it and the rename back
        fail, so it is left only as its backup: each later gathered name still
        names its own file, handled under its own header."""
        # Read-only files, which are renamed to their backups first.
        fixture = {"a file with %d.text" % i: (b"OLD of file %d\n" % i, 0o444) for i in (1, 2, 3)}
        outcome = run_once(SWAPTXT_FAULTS, ["OLD", "NEW", "*.TEX"], fixture,
                           "write:1,create:2,create:3,rename:2", self.scratch)
        self.assertEqual(outcome.err, b"", outcome)
        rewritten = b"".join(crlf(b"***** file name = AFILEW~%d.TEX\n[1] OLD of file %d\n"
                                  b"    NEW of file %d\nnumber of occurrences: 1\n\n" % (i, i, i))
                             for i in (2, 3))
        self.assertEqual(outcome.out, SWAPTXT_BANNER + crlf(
            b"***** file name = AFILEW~1.TEX\n[1] OLD of file 1\n    NEW of file 1\n"
            b"CAN'T WRITE NEW FILE\nCAN'T RESTORE FILE FROM BACKUP\n") + rewritten, outcome)
        expected = {"a file with 1.bak": b"OLD of file 1\n"}
        for i in (2, 3):
            expected["a file with %d.bak" % i] = b"OLD of file %d\n" % i
            expected["a file with %d.text" % i] = dos_text(b"NEW of file %d\n" % i)
        self.assertEqual(outcome.files, expected, outcome)


# ---- findtxt ----------------------------------------------------------------

# C.LOG spans several of the large blocks findtxt reads, with hits in each.
C_LOG = b"".join((b"ERROR %05d\n" % i if i % 4000 == 7 else b"fine %05d\n" % i)
                 for i in range(30000))
FIND_FILES = {
    "LIST": b"*.LOG\r\n",
    "OUT.LST": b"EARLIER.LOG\r\n",
    "A.LOG": b"ok\nERROR one\n",
    "B.LOG": b"nothing\n",
    "C.LOG": C_LOG,
    "D.LOG": b"error\n",
}
FIND_ARGS = ["/OOUT.LST", "/ILIST", "ERROR"]
SEARCHED = ["A.LOG", "B.LOG", "C.LOG", "D.LOG"]


def records(names):
    return FIND_FILES["OUT.LST"] + b"".join(crlf(name + "\n") for name in names)


def summary(count):
    return [b"number of occurrences: %d\r\n" % count, b"\r\n"]


class Findtxt(FaultRuns):
    def setUp(self):
        super().setUp()
        normal = self.normal_run(FINDTXT_FAULTS, FIND_ARGS, FIND_FILES)
        self.normal_out = normal.out
        self.normal_sections = sections(normal.out, FINDTXT_BANNER)[1]
        self.assertEqual([name for name, _ in self.normal_sections], SEARCHED)
        self.with_hits = [name for name, body in self.normal_sections if body]
        self.assertEqual(self.with_hits, ["A.LOG", "C.LOG", "D.LOG"])
        self.assertEqual(normal.files["OUT.LST"], records(self.with_hits))

    def assertRecords(self, files, names, outcome, prefix=False):
        """The output list holds the records of names (or, with prefix, of
        the first of them), each one whole."""
        got = files["OUT.LST"]
        if prefix:
            self.assertIn(got, [records(names[:k]) for k in range(len(names) + 1)], outcome)
        else:
            self.assertEqual(got, records(names), outcome)

    def check(self, kind, outcome):
        if kind == "allocate" and outcome.out != self.normal_out:
            self.allocations_shown += 1
        files = outcome.files
        for name in FIND_FILES:
            if name != "OUT.LST":
                self.assertEqual(files[name], FIND_FILES[name], outcome)
        self.assertEqual(set(files), set(FIND_FILES), outcome)
        # An open that needs the folder's names fails for want of memory too.
        ending = {FINDTXT_BANNER + b"CAN'T OPEN OUTPUT FILE: OUT.LST\r\n": ("open", "allocate"),
                  FINDTXT_BANNER + b"CAN'T OPEN INPUT FILE: LIST\r\n": ("open", "allocate"),
                  FINDTXT_BANNER + b"NOT ENOUGH MEMORY\r\n": ("allocate",),
                  FINDTXT_BANNER: ("read",)}
        if outcome.out in ending:
            self.assertIn(kind, ending[outcome.out], outcome)
            self.assertRecords(files, [], outcome)
            return
        failed_list = b"CAN'T OPEN OUTPUT FILE: OUT.LST\r\n"
        if kind == "write" and outcome.out.endswith(failed_list):
            # A failed write to the output list ends the run after the report
            # of the file whose record it was, and the records before are whole.
            report = outcome.out[:-len(failed_list)]
            self.assertTrue(self.normal_out.startswith(report), outcome)
            self.assertRegex(report, rb"number of occurrences: \d+\r\n\r\n\Z", outcome)
            self.assertEqual(outcome.status, 2, outcome)
            self.assertRecords(files, self.with_hits, outcome, prefix=True)
            self.list_failures += 1
            return
        before, found = sections(outcome.out, FINDTXT_BANNER)
        if kind == "allocate" and before == b"NOT ENOUGH MEMORY\r\n":
            # No table of the folder's names for the search: nothing is searched.
            self.assertEqual(found, [], outcome)
            self.assertRecords(files, [], outcome)
            return
        self.assertEqual(before, b"", outcome)
        self.assertEqual([name for name, _ in found], SEARCHED, outcome)
        if kind == "allocate":
            # Memory for workers that cannot be had: fewer of them, or none,
            # search the same files with the same report.
            self.assertEqual(found, self.normal_sections, outcome)
            self.assertRecords(files, self.with_hits, outcome)
            return
        failed = [(name, body) for (name, body), (_, normal) in zip(found, self.normal_sections)
                  if body != normal]
        self.assertEqual(len(failed), 1, outcome)
        name, body = failed[0]
        kept = list(self.with_hits)
        if kind == "open":
            self.assertEqual(body, [b"CAN'T OPEN FILE\r\n"], outcome)
            if name in kept:
                kept.remove(name)
        else:
            self.assertEqual(kind, "read", outcome)
            # The hits before the error, the message, and the summary of those hits.
            at = body.index(b"CAN'T READ FILE\r\n")
            hits = body[:at]
            self.assertEqual(hits, dict(self.normal_sections)[name][:at], outcome)
            self.assertEqual(body[at + 1:], summary(len(hits)) if hits else [], outcome)
            if not hits and name in kept:
                kept.remove(name)
            if hits:
                self.read_errors_after_hits += 1
        self.assertRecords(files, kept, outcome)

    def test_each_operation_fails_in_turn(self):
        self.read_errors_after_hits = self.allocations_shown = self.list_failures = 0
        reached = self.each_kind(FINDTXT_FAULTS, FIND_ARGS, FIND_FILES)
        self.assertEqual(self.list_failures, reached["write"])
        self.assertEqual(reached["open"], 6)  # output list, list file, four files
        self.assertGreaterEqual(reached["write"], 3)
        # A read error in the middle of C.LOG, after some of its hits.
        self.assertGreaterEqual(self.read_errors_after_hits, 1)
        # Memory the run cannot do without: the blocks of the folder's table,
        # and the search's found names.
        self.assertGreaterEqual(self.allocations_shown, 7)

    def test_killed_before_each_operation(self):
        found = self.outcomes(FINDTXT_FAULTS, FIND_ARGS, FIND_FILES, lambda n: "crash:%d" % n)
        print("\nfindtxt_faults: killed at %d points" % len(found))
        self.assertGreaterEqual(len(found), 20)
        for outcome in found:
            self.assertEqual(outcome.status, CRASHED, outcome)
            self.assertRecords(outcome.files, self.with_hits, outcome, prefix=True)


if __name__ == "__main__":
    unittest.main()
