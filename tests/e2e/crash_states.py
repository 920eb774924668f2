"""Every state that a power loss during a recorded swaptxt run could leave on
disk, and the rules each of them must keep.

The input is the program's system calls as `strace -f` records them. The calls
are replayed, in the order they completed, over a model of the folder the
program ran in (its files are all the program may change there): its
names, the files (inodes) they name, and each file's data. A crash may come
after any call, and the disk then holds any state that this persistence model
allows:

  - Name changes (creations, links, renames, removals) persist in order, as a
    prefix: some first k of them are on disk, and no later one.
  - A completed sync forces what it covers, as far as it had happened when the
    sync began: fsync or fdatasync of a file its data; fsync of a folder every
    name change in that folder (and so, as a prefix, every earlier one);
    syncfs or sync everything on the file system. sync_file_range forces
    nothing: it writes data back but no size or block map.
  - A file's data that no sync forced may persist as none of the unsynced
    writes, a prefix of them, a torn write (the first half of one), or zeros
    over every unsynced range.

The rules checked in each state, numbered as the failures report them:

  1. Under each rewritten name there is nothing, the original or the complete
     new text.
  2. Where the name may not hold the original, the backup holds it exactly.
  3. Nothing else appears: an untouched file keeps its text, a backup name
     holds its old text or the original, and any other name holds nothing
     or a complete copy of a file as it was or is now (a named temporary
     with partial text is a fault; a file that no name reaches is not
     looked at).
  4. Once a file's "number of occurrences" line is out on standard output,
     its name holds its complete new text.
  5. Where hard links exist, no rewritten name is ever missing or empty.
"""
import bisect
import os
import re

RULES = {
    1: "a rewritten name holds nothing, the original or the new text",
    2: "the backup holds the original where the name may not",
    3: "nothing else appears",
    4: "a reported file holds its new text",
    5: "no name is missing or empty",
}

# The calls a trace must record (strace's -e trace=): every one that changes
# names or data, syncs, or copies a descriptor. "?" lets strace pass over a
# call that this machine's kernel does not have.
TRACED = ",".join("?" + name for name in (
    "openat open creat write pwrite64 writev pwritev pwritev2 lseek ftruncate fallocate "
    "fsync fdatasync syncfs sync sync_file_range linkat link renameat2 renameat rename "
    "unlink unlinkat close dup dup2 dup3 fcntl copy_file_range").split())

SYNCS = ("fsync", "fdatasync", "syncfs", "sync")


class TraceError(Exception):
    """A trace that cannot be replayed: a call the model does not know
    changes the folder, or a string was cut short."""


# --- Reading strace's lines -------------------------------------------------

LINE = re.compile(r"^(?:\[pid\s+)?(\d+)\]?\s+(.*)$")
RESUMED = re.compile(r"^<\.\.\. (\w+) resumed>(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)(.*)$", re.S)
ESCAPES = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "a": 7, "b": 8, "e": 27,
           "\\": 92, '"': 34, "'": 39, "?": 63}


class Call:
    def __init__(self, number, line, pid, name, args, ret):
        self.number, self.line, self.pid = number, line, pid
        self.name, self.args, self.ret = name, args, ret
        self.begun = number  # how many calls had completed when it began

    def text(self):
        """The call as a reader wants it: strings decoded, long ones cut."""
        def shown(arg):
            if not arg.startswith('"'):
                return arg
            data = unquote(arg)
            cut = data[:24].decode("latin-1").encode("unicode_escape").decode()
            return '"%s"' % cut + ("... (%d bytes)" % len(data) if len(data) > 24 else "")
        return "%s(%s) = %s" % (self.name, ", ".join(map(shown, self.args)), self.ret)


def unquote(token):
    """The bytes of a C-quoted strace string."""
    if token.endswith("..."):
        raise TraceError("a string was cut short; record with a larger -s")
    body, out, i = token[1:-1], bytearray(), 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
        elif body[i + 1] == "x":
            out.append(int(body[i + 2:i + 4], 16))
            i += 4
        elif body[i + 1].isdigit():
            j = i + 1
            while j < len(body) and j < i + 4 and body[j] in "01234567":
                j += 1
            out.append(int(body[i + 1:j], 8))
            i = j
        else:
            out.append(ESCAPES[body[i + 1]])
            i += 2
    return bytes(out)


def split_args(text):
    """Top-level arguments, split at commas outside strings and brackets."""
    args, depth, start, i = [], 0, 0, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            i += 1
            while text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
        i += 1
    if text.strip():
        args.append(text[start:].strip())
    return args


def parse(trace):
    """The calls of a trace in the order they completed. A call that another
    thread interrupted completes at its "resumed" line; it began where its
    first half stands."""
    calls, waiting = [], {}
    for number, raw in enumerate(trace.splitlines(), 1):
        m = LINE.match(raw.strip())
        if not m:
            continue
        pid, rest = m.groups()
        if rest.startswith(("---", "+++")):
            continue
        if rest.endswith("<unfinished ...>"):
            waiting[pid] = (rest[:-len("<unfinished ...>")], len(calls))
            continue
        begun = len(calls)
        r = RESUMED.match(rest)
        if r:
            first, begun = waiting.pop(pid)
            rest = first + r.group(2)
        c = CALL.match(rest)
        if not c:
            continue
        ret = int(c.group(3), 0) if c.group(3) != "?" else None
        call = Call(len(calls), number, pid, c.group(1), split_args(c.group(2)), ret)
        call.begun = begun
        if call.name == "close" and begun < len(calls):
            # A descriptor is free for another thread's open as soon as its
            # close begins, and that open may complete first: the close is
            # put where it began. (It changes nothing on the disk.)
            calls.insert(begun, call)
            for later, moved in enumerate(calls[begun + 1:], begun + 1):
                moved.number = later
                if moved.begun >= begun:
                    moved.begun += 1
            for other, (first, start) in list(waiting.items()):
                if start >= begun:
                    waiting[other] = (first, start + 1)
            continue
        calls.append(call)
    return calls


# --- The folder's model -----------------------------------------------------


class Inode:
    """A file's data as a list of changes, ("write", offset, bytes) and
    ("size", length, None), over the text it held when the run began.
    durable counts the changes a sync has forced."""

    def __init__(self, text=b""):
        self.changes, self.durable = [], 0
        self._texts = {0: text}

    def text(self, upto):
        if upto not in self._texts:
            data = bytearray(self.text(upto - 1))
            kind, a, b = self.changes[upto - 1]
            if kind == "write":
                if len(data) < a:
                    data += bytes(a - len(data))
                data[a:a + len(b)] = b
            else:
                data = data[:a] + bytes(max(0, a - len(data)))
            self._texts[upto] = bytes(data)
        return self._texts[upto]

    def variants(self, applied, durable):
        """Every text the file may hold at a crash after `applied` changes of
        which the first `durable` were forced."""
        out = {self.text(k) for k in range(durable, applied + 1)}
        zeros = bytearray(self.text(applied))
        for k in range(durable, applied):
            kind, a, b = self.changes[k]
            if kind == "write":
                torn = bytearray(self.text(k))
                half = b[:max(1, len(b) // 2)]
                if len(torn) < a:
                    torn += bytes(a - len(torn))
                torn[a:a + len(half)] = half
                out.add(bytes(torn))
                zeros[a:a + len(b)] = bytes(len(zeros[a:a + len(b)]))
        out.add(bytes(zeros))
        return out


class Open:
    """An open descriptor: a file with its offset, the folder, standard
    output, or something outside the folder."""

    def __init__(self, kind, inode=None, append=False):
        self.kind, self.inode, self.offset, self.append = kind, inode, 0, append


PROC_FD = re.compile(r"^/proc/(?:self|\d+)/fd/(\d+)$")


class Replay:
    """Replays calls over the folder `cwd`, which held `before` (name: bytes)
    when the run began. Records the name changes, each file's changes, what
    each sync forced, and when each report line went out."""

    def __init__(self, cwd, before):
        self.cwd = os.path.normpath(cwd)
        self.inodes = [Inode(text) for text in before.values()]
        self.names = dict(zip(before, range(len(before))))
        self.first_names = dict(self.names)
        self.name_log = []  # (names after the change, description)
        self.fds = {0: Open("other"), 1: Open("stdout"), 2: Open("other")}
        self.stdout = b""
        self.reported = {}  # upper-case printed name: crash point it went out at
        self.touched = set()
        self._printing = None
        self._lines = 0

    # Paths and descriptors.
    def _base(self, dirfd):
        if dirfd == "AT_FDCWD":
            return self.cwd
        f = self.fds.get(int(dirfd))
        return self.cwd if f is not None and f.kind == "dir" else None

    def _where(self, dirfd, path):
        """The name of a file of the folder, "." for the folder itself, None
        for anything else."""
        if not path.startswith("/"):
            base = self._base(dirfd)
            if base is None:
                return None
            path = os.path.join(base, path)
        path = os.path.normpath(path)
        if path == self.cwd:
            return "."
        return os.path.basename(path) if os.path.dirname(path) == self.cwd else None

    def _path(self, token):
        return os.fsdecode(unquote(token))

    def _change_names(self, description, change):
        names = dict(self.names)
        change(names)
        self.names = names
        self.name_log.append((names, description))

    def _change_data(self, fd, change):
        f = self.fds.get(fd)
        if f is None or f.kind != "file":
            return
        self.inodes[f.inode].changes.append(change)

    def state(self):
        """What a sync that begins now would force: the count of name changes
        and each file's count of changes."""
        return len(self.name_log), [len(i.changes) for i in self.inodes]

    # The calls.
    def apply(self, call):
        """Replays one completed call. A failed call changed nothing."""
        handler = getattr(self, "_" + call.name, None)
        if handler is not None and call.ret is not None and call.ret >= 0:
            handler(call, *call.args)

    def _openat(self, call, dirfd, path, flags, mode=None):
        where, fd = self._where(dirfd, self._path(path)), call.ret
        if where is None:
            self.fds[fd] = Open("other")
        elif "O_TMPFILE" in flags:
            self.inodes.append(Inode())
            self.fds[fd] = Open("file", len(self.inodes) - 1)
        elif where == ".":
            self.fds[fd] = Open("dir")
        else:
            if where not in self.names:
                self.inodes.append(Inode())
                new = len(self.inodes) - 1
                self._change_names("create %s" % where, lambda n: n.__setitem__(where, new))
                self.touched.add(where)
            self.fds[fd] = Open("file", self.names[where], "O_APPEND" in flags)
            if "O_TRUNC" in flags and not flags.startswith("O_RDONLY"):
                self._change_data(fd, ("size", 0, None))

    def _open(self, call, path, flags, mode=None):
        return self._openat(call, "AT_FDCWD", path, flags, mode)

    def _creat(self, call, path, mode):
        return self._openat(call, "AT_FDCWD", path, "O_WRONLY|O_CREAT|O_TRUNC", mode)

    def _put(self, call, fd, data, offset=None):
        f = self.fds.get(fd)
        data = data[:call.ret]
        if f is None or f.kind == "other" or f.kind == "dir":
            return
        if f.kind == "stdout":
            self.stdout += data
            self._read_report(call.number)
            return
        inode = self.inodes[f.inode]
        at = offset if offset is not None else (
            len(inode.text(len(inode.changes))) if f.append else f.offset)
        inode.changes.append(("write", at, data))
        if offset is None:
            f.offset = at + len(data)

    def _write(self, call, fd, buf, count):
        return self._put(call, int(fd), unquote(buf))

    def _pwrite64(self, call, fd, buf, count, offset):
        return self._put(call, int(fd), unquote(buf), int(offset))

    def _writev(self, call, fd, iov, count, offset=None, flags=None):
        data = b"".join(unquote(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', iov))
        return self._put(call, int(fd), data, None if offset is None else int(offset))

    _pwritev = _pwritev2 = _writev

    def _lseek(self, call, fd, offset, whence):
        if int(fd) in self.fds:
            self.fds[int(fd)].offset = call.ret

    def _ftruncate(self, call, fd, length):
        self._change_data(int(fd), ("size", int(length), None))

    def _fallocate(self, call, fd, mode, offset, length):
        f = self.fds.get(int(fd))
        if f is None or f.kind != "file":
            return
        if mode != "0":
            raise TraceError("fallocate with mode %s" % mode)
        size = len(self.inodes[f.inode].text(len(self.inodes[f.inode].changes)))
        end = int(offset) + int(length)
        if end > size:
            self._change_data(int(fd), ("size", end, None))

    def _copy_file_range(self, call, *args):
        raise TraceError("copy_file_range is not modelled")

    def _linkat(self, call, olddir, old, newdir, new, flags):
        old_path = self._path(old)
        proc = PROC_FD.match(old_path)
        if proc:
            inode = self.fds[int(proc.group(1))].inode
        elif "AT_EMPTY_PATH" in flags and old_path == "":
            inode = self.fds[int(olddir)].inode
        else:
            source = self._where(olddir, old_path)
            inode = self.names.get(source)
        target = self._where(newdir, self._path(new))
        if target is None or inode is None:
            return
        self.touched.add(target)
        if not proc:
            self.touched.add(source)
        self._change_names("link %s" % target, lambda n: n.__setitem__(target, inode))

    def _link(self, call, old, new):
        return self._linkat(call, "AT_FDCWD", old, "AT_FDCWD", new, "0")

    def _renameat2(self, call, olddir, old, newdir, new, flags="0"):
        source = self._where(olddir, self._path(old))
        target = self._where(newdir, self._path(new))
        if source is None and target is None:
            return
        if source is None or target is None:
            raise TraceError("a rename into or out of the folder: " + call.text())
        self.touched.update((source, target))
        if "RENAME_EXCHANGE" in flags:
            def change(n):
                n[source], n[target] = n[target], n[source]
            self._change_names("exchange %s and %s" % (source, target), change)
        else:
            def change(n):
                n[target] = n.pop(source)
            self._change_names("rename %s to %s" % (source, target), change)

    def _renameat(self, call, olddir, old, newdir, new):
        return self._renameat2(call, olddir, old, newdir, new)

    def _rename(self, call, old, new):
        return self._renameat2(call, "AT_FDCWD", old, "AT_FDCWD", new)

    def _unlinkat(self, call, dirfd, path, flags="0"):
        where = self._where(dirfd, self._path(path))
        if where is None or "AT_REMOVEDIR" in flags:
            return
        self.touched.add(where)
        self._change_names("remove %s" % where, lambda n: n.pop(where))

    def _unlink(self, call, path):
        return self._unlinkat(call, "AT_FDCWD", path)

    def _close(self, call, fd):
        self.fds.pop(int(fd), None)

    def _dup(self, call, fd, *rest):
        if int(fd) in self.fds:
            self.fds[call.ret] = self.fds[int(fd)]

    _dup2 = _dup3 = _dup

    def _fcntl(self, call, fd, command, *rest):
        if command.startswith("F_DUPFD"):
            return self._dup(call, fd)

    def _read_report(self, crash_point):
        """Notes each "number of occurrences" line that is now complete, for
        the file whose name line came before it."""
        lines = re.split(rb"\r?\n", self.stdout)[:-1]
        for line in lines[self._lines:]:
            if line.startswith(b"***** file name = "):
                printed = os.fsdecode(line[len(b"***** file name = "):])
                self._printing = printed.replace("\\", "/").rsplit("/", 1)[-1].upper()
            elif line.startswith(b"number of occurrences: ") and self._printing:
                self.reported.setdefault(self._printing, crash_point)
        self._lines = len(lines)


# --- The states and the rules -----------------------------------------------


def backup_name(name):
    stem = name.rsplit(".", 1)[0] if "." in name.lstrip(".") else name
    return stem + ".BAK"


class Violation:
    """One state that breaks a rule: the crash point, how many of the name
    changes made by then are on disk, and what the name holds."""

    def __init__(self, rule, point, call, kept, made, changes, name, detail):
        self.rule, self.point, self.call, self.kept, self.made = rule, point, call, kept, made
        self.changes, self.name, self.detail = changes, name, detail

    def __str__(self):
        where = ("at the start" if self.call is None else
                 "after call %d, trace line %d: %s" % (self.point, self.call.line,
                                                       self.call.text()))
        if self.kept == self.made:
            disk = "all %d name changes made so far on disk" % self.made
        else:
            disk = "the first %d of %d name changes made on disk (not: %s)" % (
                self.kept, self.made, self.changes[self.kept][1])
        return "rule %d (%s) fails for %s: %s; crash %s, %s" % (
            self.rule, RULES[self.rule], self.name, self.detail, where, disk)


class Result:
    """The first failure of each rule and name, and how often each rule
    failed: once for each crash point and count of name changes on disk
    at which what a name or its backup holds changed."""

    def __init__(self, violations, counts, states, rewritten):
        self.violations, self.counts = violations, counts
        self.states, self.rewritten = states, rewritten
        self.rules = sorted(counts)

    def summary(self, limit=3):
        lines = []
        for rule in self.rules:
            found = [v for v in self.violations if v.rule == rule]
            lines.append("rule %d (%s) fails %d times, for %d names, first:" % (
                rule, RULES[rule], self.counts[rule], len(found)))
            lines += ["  " + str(v) for v in found[:limit]]
        return "\n".join(lines)


def at(history, kept):
    """What a name's history says it names with kept name changes on disk."""
    return history[bisect.bisect_right(history, kept, key=lambda h: h[0]) - 1][1]


def describe(text, original, new):
    if text == original:
        return "the original"
    if text == new:
        return "the new text"
    if text == b"":
        return "an empty file"
    if not text.strip(b"\0"):
        return "%d zero bytes" % len(text)
    return "%d bytes of other text" % len(text)


def check(trace, cwd, before, after, hard_links=True):
    """Replays trace over the folder cwd, which held before (name: bytes) and
    holds after once the run is over, and checks every state a crash could
    leave. Raises TraceError when the replay does not end in after."""
    calls = parse(trace)
    replay = Replay(cwd, before)
    # A crash point after each call that changed something: the name changes
    # made by then, those forced, and each file's changes made and forced.
    points = [(None, 0, 0, [0] * len(replay.inodes), [0] * len(replay.inodes))]
    after_calls = [replay.state()]  # as it stood after the first k calls
    forced = 0
    for call in calls:
        mark = (len(replay.name_log), sum(len(i.changes) for i in replay.inodes),
                len(replay.stdout))
        replay.apply(call)
        changed = mark != (len(replay.name_log), sum(len(i.changes) for i in replay.inodes),
                           len(replay.stdout))
        if call.name in SYNCS and call.ret == 0:
            forced = max(forced, sync(replay, call, after_calls[call.begun]))
            changed = True
        after_calls.append(replay.state())
        if changed:
            points.append((call, len(replay.name_log), forced,
                           [len(i.changes) for i in replay.inodes],
                           [i.durable for i in replay.inodes]))
    end = {name: replay.inodes[i].text(len(replay.inodes[i].changes))
           for name, i in replay.names.items()}
    if sorted(end) != sorted(after):
        raise TraceError("the replayed trace leaves the names %s, the folder holds %s" %
                         (sorted(end), sorted(after)))
    if end != after:
        raise TraceError("the replayed trace leaves other text in %s" %
                         sorted(n for n in end if end[n] != after[n]))
    return States(replay, before, after, hard_links).check(points)


def sync(replay, call, began):
    """Forces what a completed sync covers, as far as the folder stood when it
    began; gives the count of name changes it forces."""
    names, changes = began
    if call.name in ("syncfs", "sync"):
        for inode, count in zip(replay.inodes, changes):
            inode.durable = max(inode.durable, count)
        return names
    f = replay.fds.get(int(call.args[0]))
    if f is None or f.kind in ("other", "stdout"):
        return 0
    if f.kind == "dir":
        return names
    inode = replay.inodes[f.inode]
    if f.inode < len(changes):
        inode.durable = max(inode.durable, changes[f.inode])
    return 0


class States:
    """The rules over every state of a replayed run."""

    def __init__(self, replay, before, after, hard_links):
        self.replay, self.before, self.hard_links = replay, before, hard_links
        touched = [n for n in before if n in replay.touched]
        # A touched name that is the backup of another touched name is a
        # backup (an old one, replaced), not a file rewritten.
        backups = {backup_name(n) for n in touched if backup_name(n) != n}
        self.rewritten = sorted(n for n in touched if n not in backups)
        self.backup_of = {backup_name(n): n for n in self.rewritten}
        self.original = {n: before[n] for n in self.rewritten}
        self.new = {n: after.get(n) for n in self.rewritten}
        self.reported = {n: replay.reported.get(n.upper()) for n in self.rewritten}
        # A complete copy of any file, before or after, is no fault.
        self.whole = {b""} | set(before.values()) | set(self.new.values())
        self.log = [(dict(replay.first_names), "start")] + replay.name_log
        self.cache = {}
        self.first, self.counts = {}, {}

    def texts(self, inode):
        """Every text the file may hold in the state being checked."""
        key = (inode, self.applied[inode], self.durable[inode])
        if key not in self.cache:
            self.cache[key] = self.replay.inodes[inode].variants(*key[1:])
        return self.cache[key]

    def fail(self, rule, name, detail):
        self.counts[rule] = self.counts.get(rule, 0) + 1
        self.first.setdefault((rule, name), Violation(
            rule, self.point, self.call, self.kept, self.made, self.log[1:], name, detail))

    def check(self, points):
        """Checks every state of every crash point. A name's rules depend only
        on what it and its backup hold, so of the states that differ in how
        many name changes are on disk, only those where one of the two
        changes are looked at."""
        count = len(self.replay.inodes)
        history = self.histories()
        others = sorted(set(history) - set(self.original))
        states = 0
        for self.call, self.made, forced, applied, durable in points:
            self.applied = applied + [0] * (count - len(applied))
            self.durable = durable + [0] * (count - len(durable))
            self.point = 0 if self.call is None else self.call.number
            states += self.made - forced + 1
            for name in self.rewritten:
                pair = (history[name], history.get(backup_name(name), [(0, None)]))
                for self.kept in self.turns(pair, forced, self.made):
                    here, held = (at(h, self.kept) for h in pair)
                    self.check_rewritten(name, here, held)
            for name in others:
                for self.kept in self.turns((history[name],), forced, self.made):
                    inode = at(history[name], self.kept)
                    if inode is not None:
                        self.check_other(name, inode)
        violations = sorted(self.first.values(), key=lambda v: (v.rule, v.point, v.kept))
        return Result(violations, self.counts, states, self.rewritten)

    def histories(self):
        """For each name: (count of name changes, inode or None) wherever what
        it names changes."""
        found = {}
        for kept, (names, _) in enumerate(self.log):
            for name in set(names) | set(found):
                now = names.get(name)
                if name not in found:
                    found[name] = [(0, None)] if kept else []
                if not found[name] or found[name][-1][1] != now:
                    found[name].append((kept, now))
        return found

    @staticmethod
    def turns(histories, low, high):
        """The counts of name changes on disk, from low to high, at which
        anything in histories may differ from the count before."""
        return sorted({low} | {k for h in histories for k, _ in h if low < k <= high})

    def check_rewritten(self, name, inode, backup_inode):
        o, n = self.original[name], self.new[name]
        here = None if inode is None else self.texts(inode)
        backup = backup_name(name)
        for t in here or ():
            if t not in (o, n):
                self.fail(1, name, "it holds " + describe(t, o, n))
        if self.hard_links and (here is None or (b"" in here and o != b"")):
            self.fail(5, name, "it is missing" if here is None else "it may be empty")
        if here is None or any(t != o for t in here):
            held = None if backup_inode is None else self.texts(backup_inode)
            if held is None:
                self.fail(2, name, "its backup %s is missing" % backup)
            elif any(t != o for t in held):
                bad = next(t for t in held if t != o)
                self.fail(2, name, "its backup holds " + describe(bad, o, n))
        if self.reported[name] is not None and self.reported[name] <= self.point:
            if here is None:
                self.fail(4, name, "it is missing after its report")
            elif any(t != n for t in here):
                bad = next(t for t in here if t != n)
                self.fail(4, name, "it holds %s after its report" % describe(bad, o, n))

    def check_other(self, name, inode):
        if name in self.backup_of:
            allowed = {self.original[self.backup_of[name]], self.before.get(name)}
        elif self.replay.first_names.get(name) == inode:
            allowed = {self.before[name]}
        else:
            allowed = self.whole
        for t in self.texts(inode):
            if t not in allowed:
                self.fail(3, name, "it holds %d bytes that are no whole text" % len(t))
                return
