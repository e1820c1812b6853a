#!/usr/bin/env python3
"""The Punchvane benchmark: a large backlog against bare clients, the window during a long cycle, a
deployed site's wide schema, the steady state against history, the file stage's merge against GNU
sort, and a whole cycle merging into a large buchungen.txt. See bench/README.md.

  bench/run.py [cycle] [window] [wide] [steady] [history] [first] [merge] [big]
                                                   (no argument: all eight, in this order)

Before the parts, the start-up of each program alone (`--version`: mean wall time of 20 starts,
peak RSS), the fixed cost that the short runs of the wide and steady parts carry.
Every database part runs on one throwaway MariaDB (scripts/mariadb-sandbox.sh, in a directory of
its own under /tmp) and loads its own data. Every measured run gets a fresh export directory and
the same database state (the markers are reset before it), and the programs of a part take turns,
round after round (BENCH_RUNS rounds; each round starts with the next program), so that the
medians compare neighbours in time (BENCH_SHORT_RUNS rounds in the wide and steady parts, whose
runs take about a second). The programs:
  per-row client     bench/baseline.c --marks per-row: the select a cycle sends (the ten columns a
                     cycle binds, narrowed to the cut-off, newest first) stored whole, one line
                     per row into a file, one autocommitted update per row;
  set-based client   bench/baseline.c --marks set: the same select and file, the marks as
                     "update ... where id in (...)" of 1000 ids each in one transaction;
  select * client    bench/baseline.c --select all --marks set: the former start-up select,
                     "select * ...", with the marks of the set-based client (wide part only);
  punchvane --once   one export cycle without a window (Kestrolan);
  punchvaned --once  the same from the headless executable.
Each run prints wall time, peak RSS (GNU time), CPU time, the bytes the server sent in it (its
status counter Bytes_sent) and the load average at its start.

cycle   BENCH_ROWS pending bookings of BENCH_EMPLOYEES employees, all after the cut-off; the five
        programs, once per innodb_flush_log_at_trx_commit setting in BENCH_FLUSH_AT_COMMIT (the
        server restarted with each). Targets: a cycle at least 10x faster than the per-row client
        and at most 1.5x the set-based client's wall time; punchvaned's peak RSS at most 1.05x
        the set-based client's.
window  Runs bench/window_gap.cpp BENCH_RUNS times on the cycle part's data: the main window on
        Qt's offscreen platform, one cycle each, recording the longest gap between status
        refreshes (target <= 1.5 s) and the longest stretch without message processing (target
        <= 0.5 s), in all and by part of the cycle.
wide    The employee table of a deployed site (scripts/icdat-wide-schema.sql: 67 columns in
        latin1, a BENCH_PHOTO_BYTES photo and notes per employee) and a backlog of BENCH_WIDE_ROWS
        bookings: the select * client ("before"), the set-based client (ten columns) and the
        --once programs; bytes received per row. Target: --once at most 1.5x the set-based
        client's wall time.
steady  The steady state: BENCH_STEADY_BEFORE_CUT_OFF pending rows from before the cut-off,
        BENCH_STEADY_FAILED rows marked 998 that fail conversion again, BENCH_STEADY_NEW new
        bookings, and exported history grown through the sizes in BENCH_STEADY_HISTORY (loaded
        set-based from MariaDB's seq_1_to_N tables). At each size the set-based client (the same
        select the cycle sends) and the --once programs. Target at the largest size: --once at
        most 1.2x the set-based client's wall time.
history Exported history grown through BENCH_HISTORY_SIZES; at each size, in turns: the
        set-based client, a cycle reading the whole table (its position deleted), the steady
        cycle (BENCH_HISTORY_NEW new bookings), the idle cycle and --check, with the rows the
        server examined (Rows_read) and its CPU time. Targets at the largest size: the
        steady cycle at most 1.2x its time at the smallest; --check examining at most 1% of the
        table.
first   A site's first export over years of unexported bookings: BENCH_FIRST_SIZES pending
        bookings (set-based from seq_1_to_N), the set-based client and punchvaned --once in turns;
        the cycle goes out in slices of 20,000 rows, each twice the one before, up to 200,000 rows.
        Targets: punchvaned at most the client's
        wall time and within 64 MB peak RSS.
merge   Generates a buchungen.txt of BENCH_MERGE_OLD lines and BENCH_MERGE_NEW new lines for each
        type in BENCH_MERGE_TYPES (bench/merge_driver.cpp), then times the file stage alone
        (merge_driver merge) against `sort -f -u` of the same lines, both under BENCH_LOCALE,
        BENCH_RUNS times each; prints the medians and the ratio. Target <= 0.15x.
big     A whole `punchvaned --once` exporting BENCH_BIG_NEW pending bookings into a buchungen.txt
        of each size in BENCH_BIG_SIZES (Kestrolan lines in the program's order, of days before
        the bookings; 0: no previous file), alternating with `sort -f -u` of the same lines,
        BENCH_RUNS rounds; then once more at the largest size with a file put out of order (its
        last line moved to the front), which the stage sorts whole. Prints what the merge adds to
        the cycle at each size. Targets at the largest size: at most 0.25x sort's wall time, peak
        RSS at most 48 MB.

Environment (defaults in brackets):
  BENCH_RUNS [3]: rounds per measurement
  BENCH_SHORT_RUNS [2 * BENCH_RUNS + 1]: rounds in the wide and steady parts
  BENCH_ROWS [100000]  BENCH_EMPLOYEES [300]
  BENCH_BUFFER_POOL_MB [1024]: innodb_buffer_pool_size of the server, set after every start, so
                  that the steady part's million rows stay in memory (0: the server's own
                  default, 128 MB)
  BENCH_FLUSH_AT_COMMIT ["1 2"]: the innodb_flush_log_at_trx_commit settings the cycle part
                  measures in turn, restarting the server with each; the server starts with the
                  first, and the other parts run with it
  BENCH_WIDE_ROWS [20000]  BENCH_PHOTO_BYTES [30720]
  BENCH_STEADY_HISTORY ["10000 100000 1000000"]  BENCH_STEADY_BEFORE_CUT_OFF [50000]
  BENCH_STEADY_FAILED [1000]  BENCH_STEADY_NEW [100]
  BENCH_HISTORY_SIZES ["20000 2000000 5000000"]  BENCH_HISTORY_NEW [100]
  BENCH_FIRST_SIZES ["1000000 3000000"]
  BENCH_MERGE_OLD [1000000]  BENCH_MERGE_NEW [10000]  BENCH_MERGE_TYPES ["Kestrolan GBODatacomp"]
  BENCH_BIG_SIZES ["0 10000 100000 1000000"]  BENCH_BIG_NEW [10000]
  BENCH_LOCALE [de_DE.UTF-8]: the locale of every measured program and of sort
  BENCH_BUILD_DIR [build-bench]: build directory, configured (the project's default build type,
                  RelWithDebInfo) and built here
  BENCH_KEEP=1: keep the work directory (/tmp/pvbench.XXXXXX) for a look afterwards

The server is stopped and the work directory removed at the end, also on failure or Ctrl-C.
Needs: Python 3, the packages of scripts/install-deps.sh (GNU time among them) and the
de_DE.UTF-8 locale.
"""

import datetime
import os
import platform
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
ALL_PARTS = ["cycle", "window", "wide", "steady", "history", "first", "merge", "big"]
DATABASE_PARTS = {"cycle", "window", "wide", "steady", "history", "first", "big"}
PROGRAM_NAMES = {
    "per-row": "per-row client",
    "set": "set-based client",
    "select-all": "select * client",
    "punchvane": "punchvane --once",
    "punchvaned": "punchvaned --once",
}
ONCE_PROGRAMS = ["punchvane", "punchvaned"]
BIG_RSS_TARGET_KB = 48 * 1024
FIRST_RSS_TARGET_KB = 64 * 1024
# The pending rows of a cycle's first slice and the most a slice takes (kFirstSliceRows and
# kSliceRows, src/export/export_cycle.h): each slice takes twice the rows of the one before.
FIRST_SLICE_ROWS = 20000
SLICE_ROWS = 200000


def slice_count(rows):
    count, limit = 0, FIRST_SLICE_ROWS
    while rows > 0:
        rows -= limit
        count += 1
        limit = min(limit * 2, SLICE_ROWS)
    return count


class Failure(Exception):
    """A measured program or a check failed; the message is printed and the run ends with 1."""


def usage():
    sys.stderr.write(__doc__)
    sys.exit(2)


def env_int(name, default):
    value = os.environ.get(name, "")
    if value == "":
        return default
    if not re.fullmatch(r"[0-9]+", value):
        usage()
    return int(value)


def env_list(name, default):
    return os.environ.get(name, default).split()


class Settings:
    def __init__(self):
        self.runs = env_int("BENCH_RUNS", 3)
        self.short_runs = env_int("BENCH_SHORT_RUNS", 2 * self.runs + 1)
        self.rows = env_int("BENCH_ROWS", 100000)
        self.employees = env_int("BENCH_EMPLOYEES", 300)
        self.flush_settings = env_list("BENCH_FLUSH_AT_COMMIT", "1 2")
        if not self.flush_settings or any(f not in ("0", "1", "2") for f in self.flush_settings):
            usage()
        self.buffer_pool_mb = env_int("BENCH_BUFFER_POOL_MB", 1024)
        self.wide_rows = env_int("BENCH_WIDE_ROWS", 20000)
        self.photo_bytes = env_int("BENCH_PHOTO_BYTES", 30720)
        self.steady_history = [int(v) for v in env_list("BENCH_STEADY_HISTORY",
                                                        "10000 100000 1000000")]
        self.steady_old = env_int("BENCH_STEADY_BEFORE_CUT_OFF", 50000)
        self.steady_failed = env_int("BENCH_STEADY_FAILED", 1000)
        self.steady_new = env_int("BENCH_STEADY_NEW", 100)
        self.history_sizes = [int(v) for v in env_list("BENCH_HISTORY_SIZES",
                                                       "20000 2000000 5000000")]
        self.history_new = env_int("BENCH_HISTORY_NEW", 100)
        self.first_sizes = [int(v) for v in env_list("BENCH_FIRST_SIZES", "1000000 3000000")]
        self.merge_old = env_int("BENCH_MERGE_OLD", 1000000)
        self.merge_new = env_int("BENCH_MERGE_NEW", 10000)
        self.merge_types = env_list("BENCH_MERGE_TYPES", "Kestrolan GBODatacomp")
        self.big_sizes = sorted({int(v) for v in env_list("BENCH_BIG_SIZES",
                                                          "0 10000 100000 1000000")})
        self.big_new = env_int("BENCH_BIG_NEW", 10000)
        self.locale = os.environ.get("BENCH_LOCALE", "de_DE.UTF-8")
        self.build_dir = Path(os.environ.get("BENCH_BUILD_DIR", str(REPO / "build-bench")))
        self.keep = os.environ.get("BENCH_KEEP", "") == "1"


def say(*parts):
    print(" ".join(str(p) for p in parts), flush=True)


def load_average():
    return " ".join(Path("/proc/loadavg").read_text().split()[:3])


def load_1min():
    return Path("/proc/loadavg").read_text().split()[0]


def median(values):
    """The middle value; of an even count the mean of the two middle ones."""
    return statistics.median(values)


def ratio_value(a, b):
    return a / b if b > 0 else 0.0


def ratio(a, b):
    return f"{ratio_value(a, b):.2f}x"


def met(value, target, at_least=False):
    ok = value >= target if at_least else value <= target
    return "met" if ok else "MISSED"


def round_ratio(records, base):
    """The median over the rounds of the ratio of the wall times (the runs of one round are
    neighbours in time)."""
    return f"{median([ratio_value(r['wall'], b['wall']) for r, b in zip(records, base)]):.2f}x"


def rotate(programs, round_number):
    n = len(programs)
    return [programs[(i + round_number - 1) % n] for i in range(n)]


def bytes_text(count, rows):
    if count >= 1048576:
        text = f"{count / 1048576:.1f} MB"
    else:
        text = f"{count / 1024:.0f} KB"
    return f"{text} ({(count / rows if rows > 0 else 0):.0f} B/row)"


class Bench:
    def __init__(self, settings, parts):
        self.s = settings
        self.parts = parts
        self.work = Path(tempfile.mkdtemp(prefix="pvbench.", dir="/tmp"))
        self.db_dir = self.work / "db"
        self.program_dir = self.work / "program"
        self.export_dir = self.work / "export"
        self.port = None
        self.server_flush = None
        self.loaded = None
        self.steady_history_rows = 0
        build = self.s.build_dir
        self.programs = {
            "baseline": build / "bench" / "baseline",
            "merge_driver": build / "bench" / "merge_driver",
            "window_gap": build / "bench" / "window_gap",
            "punchvane": build / "punchvane",
            "punchvaned": build / "punchvaned",
        }

    # --- Processes --------------------------------------------------------------------------

    def measure(self, command, env=None):
        """Runs `command` under BENCH_LOCALE and GNU time; returns wall (s), rss (peak resident
        memory, KB), user and sys (CPU, s) and its standard output. Raises Failure when the
        command fails. GNU time, not this process, starts the command: a process keeps the peak
        memory of the one it was forked from across exec, and Python's is 17 MB."""
        full_env = dict(os.environ, LC_ALL=self.s.locale, **(env or {}))
        command = [str(c) for c in command]
        timing = self.work / "timing"
        out_path = self.work / "last.out"
        err_path = self.work / "last.err"
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            result = subprocess.run(["/usr/bin/time", "-f", "%e %M %U %S", "-o", str(timing),
                                     *command], env=full_env, stdout=out, stderr=err)
        text = out_path.read_text(errors="replace")
        if result.returncode != 0:
            sys.stderr.write(text + err_path.read_text(errors="replace"))
            raise Failure("FAILED: " + " ".join(command))
        wall, rss, user, system = timing.read_text().split()[-4:]
        return {"wall": float(wall), "rss": int(rss), "user": float(user), "sys": float(system),
                "out": text}

    def sandbox(self, *args, env=None, capture=True):
        result = subprocess.run(["bash", str(REPO / "scripts" / "mariadb-sandbox.sh"),
                                 *[str(a) for a in args]],
                                env=dict(os.environ, **(env or {})), check=True, text=True,
                                stdout=subprocess.PIPE if capture else None)
        return result.stdout

    def sql(self, statements, database="icdat", query=False):
        """Runs SQL text on the sandbox with the mariadb client; with query, returns the answer
        without column names."""
        command = ["mariadb", "--no-defaults", f"--socket={self.db_dir / 'mysqld.sock'}",
                   "--user=root"]
        if query:
            command.append("-N")
        if database:
            command.append(database)
        result = subprocess.run(command, input=statements, text=True, check=True,
                                stdout=subprocess.PIPE)
        return result.stdout.strip()

    def value(self, statement):
        return self.sql(statement, query=True)

    def bytes_sent(self):
        return int(self.value("show global status like 'Bytes_sent'").split("\t")[1])

    def stop_server(self):
        if (self.db_dir / "mysqld.pid").exists():
            subprocess.run(["bash", str(REPO / "scripts" / "mariadb-sandbox.sh"), "stop",
                            str(self.db_dir)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def cleanup(self):
        self.stop_server()
        if self.s.keep:
            say(f"Work directory kept: {self.work}")
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    # --- Machine, build, start-up ------------------------------------------------------------

    def machine(self):
        say("== Machine")
        say("date:  ", datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"))
        model = "unknown"
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
        say("cpu:   ", f"{os.cpu_count()} x {model}")
        kb = next(int(line.split()[1]) for line in Path("/proc/meminfo").read_text().splitlines()
                  if line.startswith("MemTotal"))
        say("ram:   ", f"{kb / 1048576:.1f} GiB")
        say("kernel:", f"{platform.system()} {platform.release()}")
        say("load:  ", f"{load_average()} (1, 5, 15 min)")
        commit = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short", "HEAD"],
                                text=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        say("commit:", commit.stdout.strip() if commit.returncode == 0 else "unknown")
        say()

    def build(self):
        say(f"== Build ({self.s.build_dir})")
        subprocess.run(["cmake", "-S", str(REPO), "-B", str(self.s.build_dir), "-G", "Ninja"],
                       check=True, stdout=subprocess.DEVNULL)
        result = subprocess.run(["ninja", "-C", str(self.s.build_dir), "-j2", "baseline",
                                 "merge_driver", "window_gap", "punchvane", "punchvaned"],
                                text=True, stdout=subprocess.PIPE)
        lines = result.stdout.splitlines()
        if result.returncode != 0:
            sys.stderr.write(result.stdout)
            raise Failure("FAILED: the build")
        say(lines[-1] if lines else "")
        say()

    def start_up(self):
        say(f"== Start-up: --version alone, mean of 20 starts (load {load_average()})")
        env = dict(os.environ, LC_ALL=self.s.locale)
        for name in ("baseline", "punchvane", "punchvaned"):
            program = str(self.programs[name])
            start = time.monotonic()
            for _ in range(20):
                subprocess.run([program, "--version"], env=env, check=True,
                               stdout=subprocess.DEVNULL)
            ms = (time.monotonic() - start) * 1000 / 20
            rss = self.measure([program, "--version"])["rss"]
            ldd = subprocess.run(["ldd", program], text=True, stdout=subprocess.PIPE).stdout
            libraries = sum(1 for line in ldd.splitlines() if "=>" in line)
            say(f"{name:<18} wall {ms:6.1f} ms  peak RSS {rss:6d} KB  {libraries:2d} shared "
                "libraries")
        say()

    # --- Programs against the sandbox --------------------------------------------------------

    def fresh_export_dir(self):
        shutil.rmtree(self.export_dir, ignore_errors=True)
        self.export_dir.mkdir(parents=True)

    def run_program(self, label):
        """Runs the program `label` once with a fresh export directory; returns its record: wall,
        rss, user, sys, bytes (the server's Bytes_sent over the run), load (the 1-minute load
        average at its start) and, for a client, select (its own count of the select's bytes)."""
        self.fresh_export_dir()
        load = load_1min()
        before = self.bytes_sent()
        if label in ("per-row", "set", "select-all"):
            select = "all" if label == "select-all" else "cycle"
            marks = "per-row" if label == "per-row" else "set"
            record = self.measure([self.programs["baseline"], "--select", select, "--marks",
                                   marks, "127.0.0.1", self.port, "root", "icdat",
                                   self.export_dir / "baseline.txt"])
            found = re.search(r"select bytes: ([0-9]+)", record["out"])
            record["select"] = int(found.group(1)) if found else 0
        else:
            # These parts put rows back to pending behind the program's back, which a steady
            # cycle leaves to its next full read: each run reads the whole table, as the first
            # cycle of a site does (the history part measures the steady cycle).
            (self.program_dir / "Lesestand.txt").unlink(missing_ok=True)
            record = self.measure([self.programs[label], "--once", "--dir", self.program_dir])
        record["bytes"] = self.bytes_sent() - before
        record["load"] = load
        return record

    @staticmethod
    def show_run(prefix, record, label, rows):
        say(f"{prefix}  {PROGRAM_NAMES[label]:<18} wall {record['wall']:6.2f} s  peak RSS "
            f"{record['rss']:7d} KB  CPU {record['user'] + record['sys']:5.2f} s  received "
            f"{bytes_text(record['bytes'], rows)}  load {record['load']}")

    @staticmethod
    def show_medians(records, label, rows):
        say(f"median  {PROGRAM_NAMES[label]:<18} wall {median([r['wall'] for r in records]):6.2f} s"
            f"  peak RSS {median([r['rss'] for r in records]):7.0f} KB  CPU "
            f"{median([r['user'] + r['sys'] for r in records]):5.2f} s  received "
            f"{bytes_text(median([r['bytes'] for r in records]), rows)}")

    # --- Data ---------------------------------------------------------------------------------

    def generate_bookings(self, rows, employees, first_day=datetime.date(2013, 1, 7)):
        """SQL for employees 1 to `employees` with badge numbers 1001 on and `rows` bookings day
        after day from `first_day` (a Monday) on, weekdays only: every employee clocks in
        (06:00-08:59) and out (15:00-17:59), and about one in twelve adds another booking type (a
        digit) at midday, half of those with a work code (its code of two digits, what a Kestrolan
        line holds). A few clock-ins carry the work code 0.
        All after the cut-off 26.10.2012 10:00:00, all pending."""
        rand = random.Random(20121026).random
        out = ["INSERT INTO userinfo (userid, badgenumber, Name, Gender) VALUES\n"]
        out.append(",\n".join(f"({e}, '{1000 + e}', 'Mitarbeiter {e}', 'x')"
                              for e in range(1, employees + 1)) + ";\n")
        values = []
        day = first_day

        def booking(e, hour, kind, work_code):
            if work_code == "" and kind == "I" and rand() < 0.02:
                work_code = "0"
            values.append(f"({e}, '{day.isoformat()} {hour:02d}:{int(rand() * 60):02d}:"
                          f"{int(rand() * 60):02d}', '{kind}', 1, 'SN{1 + e % 4:04d}', '0', "
                          f"'{work_code}', '', '')")

        while len(values) < rows:
            for e in range(1, employees + 1):
                if len(values) >= rows:
                    break
                booking(e, 6 + int(rand() * 3), "I", "")
                if len(values) < rows and rand() < 1 / 12:
                    r = rand()
                    if r < 0.25:
                        work_code = f"{10 + int(rand() * 50):04d}"
                    elif r < 0.5:
                        work_code = f"{10 + int(rand() * 50):04d}{int(rand() * 100):02d}"
                    else:
                        work_code = ""
                    booking(e, 11 + int(rand() * 3), str(int(rand() * 10)), work_code)
                if len(values) < rows:
                    booking(e, 15 + int(rand() * 3), "O", "")
            day += datetime.timedelta(days=1)
            while day.weekday() >= 5:
                day += datetime.timedelta(days=1)
        for i in range(0, len(values), 1000):
            out.append("INSERT INTO checkinout (userid, checktime, checktype, verifycode, SN, "
                       "sensorid, WorkCode, Reserved, Memoinfo) VALUES\n")
            out.append(",\n".join(values[i:i + 1000]) + ";\n")
        return "".join(out)

    def fresh_tables(self):
        self.sql("drop table if exists checkinout, userinfo")
        self.sql((REPO / "scripts" / "icdat-schema.sql").read_text(), database=None)

    def analyze_tables(self):
        """Brings the server's statistics of the two tables up to date, as they are on a site's
        server that has held them for long. Without it the server may go on estimating the few
        rows the table held when its statistics were last taken (they are kept across a
        restart), and then it reads the whole table for every "where id in (...)" of 1000 ids
        instead of looking the ids up."""
        self.value("analyze table checkinout, userinfo")

    def describe_bookings(self):
        say(f"bookings: {self.value('select count(*) from checkinout')} of "
            f"{self.value('select count(*) from userinfo')} employees, "
            f"{self.value('select min(checktime) from checkinout')} to "
            f"{self.value('select max(checktime) from checkinout')}")

    def load_backlog(self):
        """The cycle part's backlog: BENCH_ROWS pending bookings in the tables of
        scripts/icdat-schema.sql."""
        if self.loaded == "backlog":
            return
        say(f"loading the backlog of {self.s.rows} bookings ...")
        self.fresh_tables()
        self.sql(self.generate_bookings(self.s.rows, self.s.employees))
        self.analyze_tables()
        self.describe_bookings()
        say("checktype: " + self.value(
            "select group_concat(concat(checktype, '=', c) order by checktype separator ' ') "
            "from (select checktype, count(*) c from checkinout group by checktype) t"))
        say("work codes: " + self.value(
            "select concat(sum(WorkCode = ''), ' empty, ', sum(WorkCode <> ''), ' set') "
            "from checkinout"))
        self.loaded = "backlog"

    def load_wide(self):
        """The wide part's data: scripts/icdat-wide-schema.sql, BENCH_WIDE_ROWS pending
        bookings, a photo of BENCH_PHOTO_BYTES bytes and notes for every employee."""
        if self.loaded == "wide":
            return
        say(f"loading the wide schema with {self.s.wide_rows} bookings ...")
        self.sql((REPO / "scripts" / "icdat-wide-schema.sql").read_text(), database=None)
        self.sql(self.generate_bookings(self.s.wide_rows, self.s.employees))
        photo = self.s.photo_bytes
        self.sql(f"""update userinfo set
            PHOTO = left(concat(unhex('FFD8FFE000104A46494600'), repeat(unhex(md5(userid)),
              ceil({photo} / 16))), {photo}),
            Notes = repeat(concat('Notiz ', userid,
              ': Schlüssel ausgegeben, Unterweisung erhalten. '), 4),
            SSN = concat('12 170575 M ', userid), CardNo = 9000000 + userid, Pin2 = userid,
            Password = md5(userid), ContractEnd = '2030-12-31', ValidTo = '2030-12-31'""")
        self.analyze_tables()
        self.describe_bookings()
        columns = self.value("select count(*) from information_schema.columns where "
                             "table_schema = 'icdat' and table_name = 'userinfo'")
        collation = self.value("select table_collation from information_schema.tables where "
                               "table_schema = 'icdat' and table_name = 'userinfo'")
        blobs = self.value("select round(avg(length(PHOTO) + length(Notes))) from userinfo")
        booking_columns = self.value(
            "select group_concat(column_name order by ordinal_position) from "
            "information_schema.columns where table_schema = 'icdat' and "
            "table_name = 'checkinout'")
        say(f"userinfo: {columns} columns, {collation}, average row with photo and notes "
            f"{blobs} bytes of blobs; checkinout: {booking_columns}")
        self.loaded = "wide"

    def load_steady(self):
        """The steady part's base: the pending rows from before the cut-off (Memoinfo 'old'),
        the rows that failed conversion (998, a booking type that is no number; 'failed') and
        the new bookings ('new'), without history."""
        if self.loaded == "steady":
            return
        say("loading the steady state ...")
        self.fresh_tables()
        self.sql(self.generate_bookings(0, self.s.employees))
        e = self.s.employees
        self.sql(f"""
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {e}, timestamp '2009-01-05 06:00:00' + interval seq * 1500 second,
              if(seq % 2, 'O', 'I'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'old'
            from seq_1_to_{self.s.steady_old};
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {e}, timestamp '2013-02-04 12:00:00' + interval seq * 3600 second,
              'X', 1, 'SN0001', '998', '', '', 'failed'
            from seq_1_to_{self.s.steady_failed};
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {e}, timestamp '2026-12-14 06:00:00' + interval seq * 60 second,
              if(seq % 2, 'I', 'O'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'new'
            from seq_1_to_{self.s.steady_new}""")
        self.steady_history_rows = 0
        self.loaded = "steady"

    def grow_history(self, target):
        """Adds exported history (999, 'history') until there are `target` rows of it: bookings
        from 7 January 2013 on, one every 200 seconds, a work code on every 40th."""
        if target <= self.steady_history_rows:
            return
        self.sql(f"""
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {self.s.employees},
              timestamp '2013-01-07 06:00:00' + interval seq * 200 second,
              if(seq % 2, 'O', 'I'), 1, concat('SN000', 1 + seq % 4), '999',
              if(seq % 40 = 0, '1001', ''), '', 'history'
            from seq_{self.steady_history_rows + 1}_to_{target}""")
        self.steady_history_rows = target
        self.analyze_tables()

    def reset_steady(self):
        self.sql("update checkinout set sensorid = '0' where Memoinfo = 'new'; "
                 "update checkinout set sensorid = '998' where Memoinfo = 'failed'")

    def check_steady(self, name):
        """Checks that the last run left the steady state as a cycle leaves it."""
        state = self.value(
            "select concat_ws(' ', sum(Memoinfo = 'new' and sensorid = '999'), "
            "sum(Memoinfo = 'failed' and sensorid = '998'), "
            "sum(Memoinfo = 'old' and sensorid = '0'), "
            "sum(Memoinfo = 'history' and sensorid = '999')) from checkinout")
        expected = (f"{self.s.steady_new} {self.s.steady_failed} {self.s.steady_old} "
                    f"{self.steady_history_rows}")
        if state != expected:
            raise Failure(f"FAILED: {name} left new/failed/old/history at {state}")

    def reset_markers(self):
        """Every row back to pending, behind the program's back: the next cycle reads the whole
        table (its remembered position goes with it), as a site's first cycle does."""
        self.sql("update checkinout set sensorid='0'")
        (self.program_dir / "Lesestand.txt").unlink(missing_ok=True)
        self.wait_for_purge()

    def wait_for_purge(self, most_seconds=180):
        """Waits until InnoDB has purged the old row versions that the last run's marks and the
        reset left (its history list below 1000), so that the purge of a million rows does not
        run beside the next measured program and slow whichever comes first."""
        for _ in range(most_seconds):
            status = self.value("show engine innodb status")
            found = re.search(r"History list length (\d+)", status or "")
            if not found or int(found.group(1)) < 1000:
                return
            time.sleep(1)

    def check_all_marked(self, name, rows):
        marked = int(self.value("select count(*) from checkinout where sensorid = '999'"))
        if marked != rows:
            raise Failure(f"FAILED: {name} marked {marked} of {rows} rows")

    # --- Server -------------------------------------------------------------------------------

    def set_flush(self, flush):
        """Restarts the server with innodb_flush_log_at_trx_commit=`flush` (the data stays). A
        restart, not SET GLOBAL: the server also chooses at start whether its log is written
        through the file system cache (innodb_log_file_buffering, on when it starts with 2),
        which a later SET GLOBAL of the flush setting leaves as it was, and the per-row client's
        time depends on both."""
        if self.server_flush == flush:
            return
        if self.server_flush is not None:
            self.sandbox("stop", self.db_dir)
        self.port = self.sandbox("start", self.db_dir, env={
            "SANDBOX_FLUSH_AT_COMMIT": flush, "SANDBOX_OWNER_PID": str(os.getpid())}).strip()
        self.server_flush = flush
        if self.s.buffer_pool_mb > 0:
            self.sql(f"set global innodb_buffer_pool_size = {self.s.buffer_pool_mb} * 1024 * 1024")
        self.program_dir.mkdir(parents=True, exist_ok=True)
        (self.program_dir / "Datenbank.ini").write_bytes(
            f"[Datenbank]\r\nHostName=127.0.0.1\r\nPort={self.port}\r\nUserName=root\r\n"
            "DatabaseName=icdat\r\n".encode())

    def describe_server(self):
        return self.value(
            "select concat(version(), ', innodb_flush_log_at_trx_commit=', "
            "@@innodb_flush_log_at_trx_commit, ', innodb_log_file_buffering=', "
            "if(@@innodb_log_file_buffering, 'ON', 'OFF'), ', innodb_buffer_pool_size=', "
            "@@innodb_buffer_pool_size div 1048576, ' MB')")

    def write_settings(self, export_dir):
        """Kestrolan into `export_dir`; an interval that never comes round during the window
        measurement, whose cycle is started by the benchmark itself."""
        (self.program_dir / "Konfig.ini").write_bytes(
            f"[Exporttyp]\r\nTyp=Kestrolan\r\n\r\n[Kestrolan]\r\nExportpfad={export_dir}\r\n\r\n"
            "[ExportIntervall]\r\nIntervall=3600000\r\n".encode())

    def database(self):
        say("== Database")
        self.set_flush(self.s.flush_settings[0])
        say(f"sandbox: {self.db_dir}, port {self.port}, {self.describe_server()}")
        self.program_dir.mkdir(parents=True, exist_ok=True)
        self.export_dir.mkdir(parents=True, exist_ok=True)
        self.write_settings(self.export_dir)
        say()

    # --- cycle --------------------------------------------------------------------------------

    def part_cycle(self):
        rows = self.s.rows
        say(f"== Cycle: {rows} pending bookings, {self.s.runs} rounds, alternating "
            f"(load {load_average()})")
        self.load_backlog()
        programs = ["per-row", "set"] + ONCE_PROGRAMS
        for flush in self.s.flush_settings:
            self.set_flush(flush)
            say(f"-- server restarted: {self.describe_server()}")
            records = {label: [] for label in programs}
            for round_number in range(1, self.s.runs + 1):
                for label in rotate(programs, round_number):
                    self.reset_markers()
                    record = self.run_program(label)
                    records[label].append(record)
                    self.check_all_marked(PROGRAM_NAMES[label], rows)
                    self.show_run(f"run {round_number}", record, label, rows)
            for label in programs:
                self.show_medians(records[label], label, rows)
            per_row_wall = median([r["wall"] for r in records["per-row"]])
            set_wall = median([r["wall"] for r in records["set"]])
            set_rss = median([r["rss"] for r in records["set"]])
            for label in ONCE_PROGRAMS:
                wall = median([r["wall"] for r in records[label]])
                rss = median([r["rss"] for r in records[label]])
                speedup = ratio_value(per_row_wall, wall)
                to_set = ratio_value(wall, set_wall)
                rss_ratio = ratio_value(rss, set_rss)
                rss_target = (f" (target <= 1.05x: {met(round(rss_ratio, 2), 1.05)})"
                              if label == "punchvaned" else "")
                say(f"{PROGRAM_NAMES[label]}: {speedup:.1f}x faster than the per-row client "
                    f"(target >= 10x: {met(round(speedup, 1), 10, at_least=True)}), "
                    f"{to_set:.2f}x the set-based client's wall time (target <= 1.50x: "
                    f"{met(round(to_set, 2), 1.5)}; median of the rounds' ratios "
                    f"{round_ratio(records[label], records['set'])}), peak RSS "
                    f"{rss_ratio:.2f}x the set-based client's{rss_target}")
        self.set_flush(self.s.flush_settings[0])
        say()

    # --- window -------------------------------------------------------------------------------

    def part_window(self):
        rows = self.s.rows
        say(f"== Window: one cycle of {rows} rows in the main window (offscreen), {self.s.runs} "
            f"runs (load {load_average()})")
        self.load_backlog()
        gaps = []
        silents = []
        for run in range(1, self.s.runs + 1):
            self.reset_markers()
            self.fresh_export_dir()
            load = load_1min()
            out = self.measure([self.programs["window_gap"], self.program_dir],
                               env={"QT_QPA_PLATFORM": "offscreen"})["out"]
            self.check_all_marked("window_gap", rows)
            gaps.append(float(re.search(r"^longest status gap: ([0-9.]+)", out, re.M).group(1)))
            silents.append(float(re.search(
                r"^longest gap without message processing: ([0-9.]+)", out, re.M).group(1)))
            say(f"run {run}  (load {load})")
            for line in out.splitlines():
                say("        " + line)
        worst_gap = max(gaps)
        worst_silent = max(silents)
        say(f"worst of {self.s.runs} runs: status gap {worst_gap:g} s (target <= 1.5 s: "
            f"{met(worst_gap, 1.5)}), stretch without message processing {worst_silent:g} s "
            f"(target <= 0.5 s: {met(worst_silent, 0.5)}); medians {median(gaps):g} s and "
            f"{median(silents):g} s")
        say()

    # --- wide ---------------------------------------------------------------------------------

    def part_wide(self):
        rows = self.s.wide_rows
        say(f"== Wide schema: {rows} pending bookings, {self.s.short_runs} rounds, alternating "
            f"(load {load_average()})")
        self.load_wide()
        programs = ["select-all", "set"] + ONCE_PROGRAMS
        records = {label: [] for label in programs}
        for round_number in range(1, self.s.short_runs + 1):
            for label in rotate(programs, round_number):
                self.reset_markers()
                record = self.run_program(label)
                records[label].append(record)
                self.check_all_marked(PROGRAM_NAMES[label], rows)
                self.show_run(f"run {round_number}", record, label, rows)
        for label in programs:
            self.show_medians(records[label], label, rows)
        for label in ("select-all", "set"):
            say(f"{PROGRAM_NAMES[label]}: its select alone, as Connector/C counts it "
                "(MARIADB_CONNECTION_BYTES_READ): "
                f"{bytes_text(median([r['select'] for r in records[label]]), rows)}")
        set_wall = median([r["wall"] for r in records["set"]])
        say(f"select * client: "
            f"{ratio(median([r['wall'] for r in records['select-all']]), set_wall)} the "
            "set-based client's wall time")
        for label in ONCE_PROGRAMS:
            to_set = ratio_value(median([r["wall"] for r in records[label]]), set_wall)
            say(f"{PROGRAM_NAMES[label]}: {to_set:.2f}x the set-based client's wall time "
                f"(target <= 1.50x: {met(round(to_set, 2), 1.5)}; median of the rounds' ratios "
                f"{round_ratio(records[label], records['set'])})")
        say()

    # --- steady -------------------------------------------------------------------------------

    def part_steady(self):
        s = self.s
        say(f"== Steady state: {s.steady_old} pending rows before the cut-off, {s.steady_failed} "
            f"marked 998, {s.steady_new} new; history "
            f"{' '.join(str(h) for h in s.steady_history)}; {s.short_runs} rounds each "
            f"(load {load_average()})")
        self.load_steady()
        programs = ["set"] + ONCE_PROGRAMS
        selected = s.steady_failed + s.steady_new
        summary = []
        for history in s.steady_history:
            self.grow_history(history)
            size = self.value("select round((data_length + index_length) / 1048576, 1) from "
                              "information_schema.tables where table_schema = 'icdat' and "
                              "table_name = 'checkinout'")
            say(f"-- {history} rows of history, "
                f"{self.value('select count(*) from checkinout')} in all, {size} MB "
                f"(load {load_average()})")
            records = {label: [] for label in programs}
            for round_number in range(1, s.short_runs + 1):
                for label in rotate(programs, round_number):
                    self.reset_steady()
                    record = self.run_program(label)
                    records[label].append(record)
                    self.check_steady(PROGRAM_NAMES[label])
                    self.show_run(f"run {round_number}", record, label, selected)
            for label in programs:
                self.show_medians(records[label], label, selected)
            set_wall = median([r["wall"] for r in records["set"]])
            entry = {"history": history, "set": set_wall}
            for label in ONCE_PROGRAMS:
                wall = median([r["wall"] for r in records[label]])
                say(f"{PROGRAM_NAMES[label]}: {ratio(wall, set_wall)} the set-based client's wall "
                    "time (median of the rounds' ratios "
                    f"{round_ratio(records[label], records['set'])})")
                entry[label] = wall
            summary.append(entry)
        say("-- growth (wall medians: history, set-based client, then each --once program and "
            "its ratio)")
        for entry in summary:
            line = f"{entry['history']} {entry['set']:.3f}"
            for label in ONCE_PROGRAMS:
                line += f" {entry[label]:.3f} {ratio(entry[label], entry['set'])}"
            say("   " + line)
        largest, smallest = summary[-1], summary[0]
        for label in ONCE_PROGRAMS:
            to_set = ratio_value(largest[label], largest["set"])
            say(f"{PROGRAM_NAMES[label]} at {largest['history']} rows of history: {to_set:.2f}x "
                f"the set-based client's (target <= 1.20x: {met(round(to_set, 2), 1.2)}); from "
                f"{smallest['history']} to {largest['history']} rows its time grew "
                f"{ratio(largest[label], smallest[label])} (the set-based client's "
                f"{ratio(largest['set'], smallest['set'])})")
        say()

    # --- history ------------------------------------------------------------------------------

    def server_cpu(self):
        """The sandbox server's CPU time so far (user and system, seconds), from /proc."""
        pid = (self.db_dir / "mysqld.pid").read_text().strip()
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def rows_read(self):
        return int(self.value("show global status like 'Rows_read'").split("\t")[1])

    def load_history(self):
        if self.loaded == "history":
            return
        say("loading the history part's employees ...")
        self.fresh_tables()
        self.sql(self.generate_bookings(0, self.s.employees))
        self.steady_history_rows = 0
        self.history_new = 0
        self.loaded = "history"

    def add_new_bookings(self):
        """BENCH_HISTORY_NEW new pending bookings, after everything in the table."""
        first = self.history_new
        self.history_new += self.s.history_new
        self.sql(f"""
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {self.s.employees},
              timestamp '2027-01-04 06:00:00' + interval seq * 60 second,
              if(seq % 2, 'I', 'O'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'new'
            from seq_{first + 1}_to_{self.history_new}""")

    def file_identity(self):
        path = self.export_dir / "buchungen.txt"
        if not path.exists():
            return None
        info = path.stat()
        return (info.st_ino, info.st_size, info.st_mtime_ns)

    def run_history(self, label):
        """One run of the history part in the kept export directory; the record adds the rows the
        server examined (Rows_read) and its CPU time over the run."""
        program = self.programs["punchvaned"]
        if label == "set":
            self.add_new_bookings()
            command = [self.programs["baseline"], "--select", "cycle", "--marks", "set",
                       "127.0.0.1", self.port, "root", "icdat", self.work / "baseline.txt"]
        elif label == "check":
            command = [program, "--check", "--dir", self.program_dir]
        else:
            if label == "full":
                (self.program_dir / "Lesestand.txt").unlink(missing_ok=True)
            if label != "idle":
                self.add_new_bookings()
            command = [program, "--once", "--dir", self.program_dir]
        load = load_1min()
        identity = self.file_identity()
        rows, cpu = self.rows_read(), self.server_cpu()
        record = self.measure(command) if label != "check" else self.measure_check(command)
        record["examined"] = self.rows_read() - rows
        record["server_cpu"] = self.server_cpu() - cpu
        record["load"] = load
        if label == "idle" and identity is not None and self.file_identity() != identity:
            raise Failure("FAILED: the idle cycle rewrote buchungen.txt")
        return record

    def measure_check(self, command):
        """--check exits with its state (1 for the rows that fail in no part here, 0 else)."""
        try:
            return self.measure(command)
        except Failure:
            raise Failure("FAILED: --check was not OK: " + (self.work / "last.out").read_text())

    def part_history(self):
        s = self.s
        sizes = s.history_sizes
        say(f"== History: {s.history_new} new bookings a cycle against exported history of "
            f"{' '.join(str(h) for h in sizes)} rows; {s.runs} rounds each (load {load_average()})")
        self.load_history()
        self.fresh_export_dir()
        labels = ["set", "full", "steady", "idle", "check"]
        names = {"set": "set-based client", "full": "full read",
                 "steady": "steady cycle", "idle": "idle cycle", "check": "--check"}
        summary = {}
        for history in sizes:
            self.grow_history(history)
            total = int(self.value("select count(*) from checkinout"))
            say(f"-- {history} rows of history, {total} in all (load {load_average()})")
            # The cycle that reads the whole table once and leaves the position.
            self.run_history("full")
            records = {label: [] for label in labels}
            for round_number in range(1, s.runs + 1):
                for label in rotate(labels, round_number):
                    record = self.run_history(label)
                    records[label].append(record)
                    say(f"run {round_number}  {names[label]:<18} wall {record['wall']:6.2f} s  "
                        f"examined {record['examined']:8d}  server CPU "
                        f"{record['server_cpu']:5.2f} s  peak RSS {record['rss']:6d} KB  "
                        f"load {record['load']}")
            entry = {}
            for label in labels:
                entry[label] = {key: median([r[key] for r in records[label]])
                                for key in ("wall", "examined", "server_cpu", "rss")}
                m = entry[label]
                say(f"median  {names[label]:<18} wall {m['wall']:6.2f} s  examined "
                    f"{m['examined']:8.0f}  server CPU {m['server_cpu']:5.2f} s  peak RSS "
                    f"{m['rss']:6.0f} KB")
            entry["total"] = total
            say(f"steady cycle: {ratio(entry['steady']['wall'], entry['full']['wall'])} the full "
                f"read's wall time, {ratio(entry['steady']['wall'], entry['set']['wall'])} the "
                "set-based client's")
            summary[history] = entry
        small, large = summary[sizes[0]], summary[sizes[-1]]
        say("-- growth (medians: history, then wall s / rows examined of the set-based client, "
            "the full read, the steady cycle, the idle cycle and --check)")
        for history in sizes:
            e = summary[history]
            say(f"   {history} " + "  ".join(f"{e[label]['wall']:.3f}/{e[label]['examined']:.0f}"
                                             for label in labels))
        grew = ratio_value(large["steady"]["wall"], small["steady"]["wall"])
        margin = large["steady"]["examined"] - s.history_new
        check_share = large["check"]["examined"] / large["total"]
        say(f"steady cycle at {sizes[-1]} rows of history: {grew:.2f}x its time at {sizes[0]} "
            f"(target <= 1.20x: {met(round(grew, 2), 1.2)}), {large['steady']['examined']:.0f} "
            f"rows examined: the {s.history_new} new and {margin:.0f} more; the full read "
            f"examined {large['full']['examined']:.0f}")
        say(f"--check at {sizes[-1]}: {large['check']['examined']:.0f} rows examined, "
            f"{check_share * 100:.2f}% of the table (target <= 1%: "
            f"{met(round(check_share, 4), 0.01)}), {large['check']['wall']:.2f} s")
        say(f"idle cycle at {sizes[-1]}: {large['idle']['wall']:.2f} s, "
            f"{large['idle']['server_cpu']:.2f} s of server CPU, buchungen.txt left alone")
        say()

    # --- first --------------------------------------------------------------------------------

    def load_first(self, rows):
        """`rows` pending bookings of the 300 employees, one every 37 seconds from 7 January 2013
        on, clocking in and out by turns, set-based from seq_1_to_N."""
        say(f"loading {rows} pending bookings ...")
        self.fresh_tables()
        self.sql(self.generate_bookings(0, self.s.employees))
        self.sql(f"""
            insert into checkinout (userid, checktime, checktype, verifycode, SN, sensorid,
              WorkCode, Reserved, Memoinfo)
            select 1 + seq % {self.s.employees},
              timestamp '2013-01-07 06:00:00' + interval seq * 37 second,
              if(seq % 2, 'I', 'O'), 1, concat('SN000', 1 + seq % 4), '0', '', '', 'first'
            from seq_1_to_{rows}""")
        self.analyze_tables()
        self.loaded = "first"

    def part_first(self):
        s = self.s
        say(f"== First export: {' and '.join(str(n) for n in s.first_sizes)} pending bookings, "
            f"{s.runs} rounds, alternating (load {load_average()})")
        programs = ["set", "punchvaned"]
        for rows in s.first_sizes:
            self.load_first(rows)
            records = {label: [] for label in programs}
            for round_number in range(1, s.runs + 1):
                for label in rotate(programs, round_number):
                    self.reset_markers()
                    record = self.run_program(label)
                    self.check_all_marked(PROGRAM_NAMES[label], rows)
                    records[label].append(record)
                    self.show_run(f"run {round_number}", record, label, rows)
            for label in programs:
                self.show_medians(records[label], label, rows)
            wall = ratio_value(median([r["wall"] for r in records["punchvaned"]]),
                               median([r["wall"] for r in records["set"]]))
            rss = median([r["rss"] for r in records["punchvaned"]])
            say(f"punchvaned --once over {rows} rows: {wall:.2f}x the set-based client's wall time "
                f"(target <= 1.00x: {met(round(wall, 2), 1.0)}), peak RSS {rss / 1024:.0f} MB "
                f"(target <= 64 MB: {met(rss, FIRST_RSS_TARGET_KB)}), "
                f"{rss * 1024 / rows:.0f} bytes a row, in {slice_count(rows)} slices of at most "
                f"{SLICE_ROWS} rows")
        say()

    # --- merge --------------------------------------------------------------------------------

    def sort_lines(self, inputs, output):
        """`sort -f -u` of the files `inputs` (plain line feeds) into `output`, measured."""
        return self.measure(["sort", "-f", "-u", *inputs, "-o", output])

    @staticmethod
    def without_cr(source, target):
        """The lines of a file the program wrote, with plain line feeds for sort."""
        with open(source, "rb") as inp, open(target, "wb") as out:
            while True:
                block = inp.read(1 << 20)
                if not block:
                    break
                out.write(block.replace(b"\r", b""))

    def part_merge(self):
        s = self.s
        say(f"== Merge: {s.merge_new} new lines into {s.merge_old}, LC_ALL={s.locale}, {s.runs} "
            f"runs each (load {load_average()})")
        for line_type in s.merge_types:
            directory = self.work / f"merge-{line_type}"
            directory.mkdir(parents=True, exist_ok=True)
            self.measure([self.programs["merge_driver"], "generate", directory, s.merge_old,
                          s.merge_new, line_type])
            self.without_cr(directory / "old.txt", directory / "old.lf")
            self.without_cr(directory / "new.txt", directory / "new.lf")
            stage_runs = []
            sort_runs = []
            export = directory / "export"
            for run in range(1, s.runs + 1):
                shutil.rmtree(export, ignore_errors=True)
                export.mkdir()
                shutil.copyfile(directory / "old.txt", export / "buchungen.txt")
                stage_runs.append(self.measure([self.programs["merge_driver"], "merge", export,
                                                directory / "new.txt"]))
                sort_runs.append(self.sort_lines([directory / "old.lf", directory / "new.lf"],
                                                 directory / "sorted.lf"))
                say(f"run {run}  {line_type}  file stage {stage_runs[-1]['wall']:.2f} s, "
                    f"{stage_runs[-1]['rss']} KB   sort -f -u {sort_runs[-1]['wall']:.2f} s, "
                    f"{sort_runs[-1]['rss']} KB   load {load_1min()}")
            self.without_cr(export / "buchungen.txt", directory / "stage.lf")
            lines = sum(1 for _ in open(directory / "stage.lf", "rb"))
            same = ("the same" if (directory / "stage.lf").read_bytes()
                    == (directory / "sorted.lf").read_bytes() else "a different")
            stage_wall = median([r["wall"] for r in stage_runs])
            sort_wall = median([r["wall"] for r in sort_runs])
            to_sort = ratio_value(stage_wall, sort_wall)
            say(f"median   {line_type}  file stage {stage_wall:.2f} s  sort {sort_wall:.2f} s  "
                f"ratio {to_sort:.2f}x (target <= 0.15x: {met(round(to_sort, 2), 0.15)}); "
                f"{lines} lines, {same} order as sort")
        say()

    # --- big ----------------------------------------------------------------------------------

    def part_big(self):
        s = self.s
        largest = s.big_sizes[-1]
        say(f"== Big file: punchvaned --once, {s.big_new} pending bookings into a buchungen.txt "
            f"of {', '.join(str(n) for n in s.big_sizes)} lines, against sort -f -u, "
            f"{s.runs} rounds, alternating (load {load_average()})")
        directory = self.work / "big"
        directory.mkdir(parents=True, exist_ok=True)
        # The previous file: Kestrolan lines as the program writes them, of the days from 2013
        # on; the pending bookings start in 2020, after all of them. A first part of a file in
        # line order is in line order too.
        if largest > 0:
            self.measure([self.programs["merge_driver"], "generate", directory, largest, 1,
                          "Kestrolan"])
        say(f"loading {s.big_new} pending bookings from 6 January 2020 on ...")
        self.fresh_tables()
        self.sql(self.generate_bookings(s.big_new, s.employees, datetime.date(2020, 1, 6)))
        self.analyze_tables()
        self.loaded = "big"
        self.describe_bookings()

        # The cycle's own lines, for sort: one run without a previous file.
        self.reset_markers()
        self.fresh_export_dir()
        self.measure([self.programs["punchvaned"], "--once", "--dir", self.program_dir])
        self.without_cr(self.export_dir / "buchungen.txt", directory / "new.lf")

        old_lines = []
        if largest > 0:
            with open(directory / "old.txt", "rb") as old:
                old_lines = old.read().split(b"\r\n")[:-1]

        def previous_file(size, out_of_order=False):
            lines = old_lines[:size]
            if out_of_order and lines:
                lines = lines[-1:] + lines[:-1]
            target = directory / ("old-shuffled" if out_of_order else f"old-{size}")
            (target.with_suffix(".txt")).write_bytes(b"".join(l + b"\r\n" for l in lines))
            (target.with_suffix(".lf")).write_bytes(b"".join(l + b"\n" for l in lines))
            return target.with_suffix(".txt"), target.with_suffix(".lf")

        def cycle_into(previous):
            self.reset_markers()
            self.fresh_export_dir()
            if previous is not None:
                shutil.copyfile(previous, self.export_dir / "buchungen.txt")
            load = load_1min()
            record = self.measure([self.programs["punchvaned"], "--once", "--dir",
                                   self.program_dir])
            record["load"] = load
            self.check_all_marked("punchvaned --once", s.big_new)
            return record

        rows = []
        base_wall = None
        for size in s.big_sizes:
            previous, previous_lf = previous_file(size) if size > 0 else (None, None)
            say(f"-- {size} lines before"
                + (f", {previous.stat().st_size / 1048576:.1f} MB" if previous else
                   " (no buchungen.txt)") + f" (load {load_average()})")
            cycles, sorts = [], []
            for round_number in range(1, s.runs + 1):
                for which in rotate(["cycle", "sort"], round_number):
                    if which == "cycle":
                        cycles.append(cycle_into(previous))
                        r = cycles[-1]
                        say(f"run {round_number}  punchvaned --once   wall {r['wall']:6.2f} s  "
                            f"peak RSS {r['rss']:7d} KB  CPU {r['user'] + r['sys']:5.2f} s  "
                            f"load {r['load']}")
                    else:
                        inputs = [directory / "new.lf"] + ([previous_lf] if previous_lf else [])
                        load = load_1min()
                        sorts.append(self.sort_lines(inputs, directory / "sorted.lf"))
                        r = sorts[-1]
                        say(f"run {round_number}  sort -f -u          wall {r['wall']:6.2f} s  "
                            f"peak RSS {r['rss']:7d} KB  CPU {r['user'] + r['sys']:5.2f} s  "
                            f"load {load}")
            self.without_cr(self.export_dir / "buchungen.txt", directory / "cycle.lf")
            same = (directory / "cycle.lf").read_bytes() == (directory / "sorted.lf").read_bytes()
            wall = median([r["wall"] for r in cycles])
            rss = median([r["rss"] for r in cycles])
            sort_wall = median([r["wall"] for r in sorts])
            if base_wall is None:
                base_wall = wall
            rows.append((size, wall, rss, sort_wall))
            say(f"median  {size} lines  punchvaned --once {wall:.2f} s, {rss:.0f} KB  sort -f -u "
                f"{sort_wall:.2f} s  ratio {ratio(wall, sort_wall)} (median of the rounds' "
                f"ratios {round_ratio(cycles, sorts)}); "
                f"{'the same' if same else 'a different'} order as sort")

        if largest > 0:
            shuffled, _ = previous_file(largest, out_of_order=True)
            say(f"-- {largest} lines before, out of order (the last line first): sorted whole "
                f"(load {load_average()})")
            fallback = []
            for round_number in range(1, s.runs + 1):
                fallback.append(cycle_into(shuffled))
                r = fallback[-1]
                say(f"run {round_number}  punchvaned --once   wall {r['wall']:6.2f} s  "
                    f"peak RSS {r['rss']:7d} KB  CPU {r['user'] + r['sys']:5.2f} s  "
                    f"load {r['load']}")
            self.without_cr(self.export_dir / "buchungen.txt", directory / "fallback.lf")
            same = (directory / "fallback.lf").read_bytes() == (directory / "sorted.lf").read_bytes()
            say(f"median  out of order  punchvaned --once "
                f"{median([r['wall'] for r in fallback]):.2f} s, "
                f"{median([r['rss'] for r in fallback]):.0f} KB; "
                f"{'the same' if same else 'a different'} file as from the ordered one")

        say("-- growth (medians: lines before, punchvaned --once wall and peak RSS, what the "
            "merge adds to the cycle without a previous file, sort -f -u wall, ratio)")
        for size, wall, rss, sort_wall in rows:
            say(f"   {size} {wall:.3f} s {rss:.0f} KB +{max(wall - base_wall, 0):.3f} s "
                f"{sort_wall:.3f} s {ratio(wall, sort_wall)}")
        size, wall, rss, sort_wall = rows[-1]
        to_sort = ratio_value(wall, sort_wall)
        say(f"punchvaned --once at {size} lines: {to_sort:.2f}x sort -f -u's wall time (target "
            f"<= 0.25x: {met(round(to_sort, 2), 0.25)}), peak RSS {rss / 1024:.1f} MB (target "
            f"<= 48 MB: {met(rss, BIG_RSS_TARGET_KB)})")
        say()

    # --- Whole run ----------------------------------------------------------------------------

    def wants(self, part):
        return not self.parts or part in self.parts

    def run(self):
        self.machine()
        self.build()
        self.start_up()
        if any(self.wants(part) for part in DATABASE_PARTS):
            self.database()
        for part in ALL_PARTS:
            if self.wants(part):
                getattr(self, f"part_{part}")()
        say(f"== Done (load {load_average()})")


def main():
    parts = sys.argv[1:]
    if any(part not in ALL_PARTS for part in parts):
        usage()
    settings = Settings()

    def interrupted(signum, frame):
        raise SystemExit(130)

    signal.signal(signal.SIGINT, interrupted)
    signal.signal(signal.SIGTERM, interrupted)
    bench = Bench(settings, parts)
    try:
        bench.run()
    except Failure as failure:
        say(str(failure))
        return 1
    except subprocess.CalledProcessError as error:
        say(f"FAILED: {' '.join(str(a) for a in error.cmd)}")
        return 1
    finally:
        bench.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
