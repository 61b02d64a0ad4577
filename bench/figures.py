#!/usr/bin/env python3
"""The benchmark's figures. bench/run.sh and its steps (bench/wine.sh,
bench/linux.sh) append raw samples to build/bench/results.txt as lines
"key value"; this script turns them into figures and prints them.

  figures.py gbench JSON PREFIX    "PREFIX.NAME.ns VALUE" for each benchmark of a Google Benchmark JSON file
  figures.py relay LOG IMAGE_SIZE  the timers and threads the program asks for, from a Wine relay log
  figures.py show SECTION RESULTS  the lines of a section: start, tray, linux, ir, sizes, relay, toggles, fuzz
  figures.py summary RESULTS       every figure beside its reference or goal, and whether it is met

A figure that is missing is printed as not measured; no figure makes it fail.
"""
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

# The programs StartWatch starts, in its order.
START_PROGRAMS = ("KVLPowerCtrl.exe", "FormWindow.exe", "BareWindow.exe")
# Clicks sent in each of bench/wine.sh's two toggle batches.
TOGGLES = (0, 5000, 10000)
# Windows' own DLLs, as every supported Windows installs them; msvcrt.dll is
# the system's C runtime.
SYSTEM_DLLS = frozenset(
    "kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll comctl32.dll comdlg32.dll msvcrt.dll"
    " ole32.dll oleaut32.dll shlwapi.dll uxtheme.dll version.dll powrprof.dll ntdll.dll winmm.dll imm32.dll"
    " ws2_32.dll dwmapi.dll setupapi.dll crypt32.dll bcrypt.dll kernelbase.dll".split())


# ---- samples ----

def read_samples(lines):
    """Key to value; a value is the rest of its line, and the first line of a key counts."""
    samples = {}
    for line in lines:
        fields = line.split(None, 1)
        if fields:
            samples.setdefault(fields[0], fields[1].strip() if len(fields) > 1 else "")
    return samples


def have(value):
    return value is not None and value not in ("", "-")


def number(value):
    try:
        return int(value)
    except ValueError:
        return float(value)


class Samples:
    def __init__(self, samples):
        self.samples = samples

    def text(self, key):
        """The value as it was handed over; empty when missing."""
        return self.samples.get(key, "")

    def num(self, key):
        """The value as a number; None when missing or not a number."""
        try:
            return number(self.samples.get(key, ""))
        except ValueError:
            return None

    def nums(self, *keys):
        """The values of every key as numbers, or None when any is missing."""
        values = [self.num(k) for k in keys]
        return None if None in values else values

    def window(self):
        return self.num("bench.window") or 60


def met(condition):
    return "yes" if condition else "NO"


def g(value):
    """A computed figure as awk prints it: six significant digits."""
    return f"{value:.6g}"


# ---- medians ----

def median(values):
    """The middle value once sorted; of an even count, the mean of the two in the middle."""
    ordered = sorted(values)
    if not ordered:
        raise ValueError("median of no values")
    half = len(ordered) // 2
    if len(ordered) % 2:
        return ordered[half]
    return (ordered[half - 1] + ordered[half]) / 2


def counted_starts(s, name, suffix=""):
    """The texts of NAME's starts (".end": of its ends), sorted by value, but
    the first round's: that start loads what the later ones find cached."""
    pattern = re.compile(rf"start\.{re.escape(name)}\.(\d+){re.escape(suffix)}")
    found = [v for k, v in s.samples.items() if (m := pattern.fullmatch(k)) and int(m.group(1)) > 1 and have(v)]
    return sorted(found, key=float)


def start_figures(s, name):
    """Median, least and most of NAME's counted starts, or None when none was measured."""
    starts = counted_starts(s, name)
    if not starts:
        return None
    return {"median": median(float(v) for v in starts), "min": starts[0], "max": starts[-1], "starts": starts}


def per_tick(s, kind):
    """Instructions a tick of KIND: the difference of two lengths of run cancels the start-up."""
    lengths = sorted(int(m.group(1)) for k in s.samples if (m := re.fullmatch(rf"ir\.{kind}\.(\d+)", k)))
    if len(lengths) < 2:
        return None
    n1, n2 = lengths[0], lengths[-1]
    counts = s.nums(f"ir.{kind}.{n1}", f"ir.{kind}.{n2}")
    if counts is None:
        return None
    return n1, counts[0], n2, counts[1], (counts[1] - counts[0]) / (n2 - n1)


def dll_kind(dll):
    name = dll.lower()
    if name in SYSTEM_DLLS:
        return "Windows system DLL"
    if name.startswith("api-ms-win-"):
        return "Windows system DLL (API set)"
    return "NOT a Windows system DLL"


def imports(s, arch):
    """The DLLs the executable imports, each with what it is."""
    return [(d, dll_kind(d)) for d in s.text(f"dlls.{arch}.list").split(",") if d]


def only_system_dlls(s, arch):
    return all(not kind.startswith("NOT") for _, kind in imports(s, arch))


def linux_rounds(s):
    """(round, program ns, job ns, program wakeups, job wakeups) of each round of
    bench/linux.sh that measured both, in order."""
    found = sorted({int(m.group(1)) for k in s.samples
                    if (m := re.fullmatch(r"linux\.(?:program|job)\.round\.(\d+)\.wait\.cpu_ns", k))})
    rows = []
    for r in found:
        f = s.nums(f"linux.program.round.{r}.wait.cpu_ns", f"linux.job.round.{r}.wait.cpu_ns")
        if f is not None:
            rows.append((r, f[0], f[1], s.text(f"linux.program.round.{r}.wait.switches"),
                         s.text(f"linux.job.round.{r}.wait.switches")))
    return rows


def fuzz_runs(s):
    return sum(s.num(k) or 0 for k in s.samples if re.fullmatch(r"fuzz\.\d+\.runs", k))


# ---- sections ----

def show_start(s):
    lines = []
    for name in START_PROGRAMS:
        f = start_figures(s, name)
        if f is None:
            lines.append(f"  {name}: no start measured")
            continue
        lines.append(f"  {name:<18} median {f['median']:7.1f} ms  min {float(f['min']):7.1f}"
                     f"  max {float(f['max']):7.1f}  ({len(f['starts'])} starts: {' '.join(f['starts'])};"
                     f" warm-up {s.text(f'start.{name}.1')} ms)")
        lines.append(f"  {'':<18} ends {' '.join(counted_starts(s, name, '.end'))} ms after the request to end")
    lines.append("  (FormWindow: the program's DLLs and resources, its window with the form's controls,"
                 " fonts and texts,")
    lines.append("   and the tray icon, with no settings, schemes or logic: the least the program's start must do.)")
    return lines


# The program with one rule for a program that never runs, and the most it
# may cost waiting, as a multiple of the job's floor.
RULE_TRAYS = (("program-front", "one rule for a program in front", 1.10),
              ("program-running", "one rule for a running program", 1.20))


def show_tray(s):
    lines = []
    for phase in ("wait", "switch"):
        for name in ("program", "job", "bare") + tuple(r[0] for r in RULE_TRAYS):
            key = f"tray.{name}.{phase}"
            cpu = s.num(f"{key}.cpu_ns")
            if cpu is None and name in (r[0] for r in RULE_TRAYS):
                continue  # measured by bench/run.sh only where asked
            if cpu is None:
                lines.append(f"  {name} {phase}: not measured")
                continue
            lines.append(f"  {name:<15} {phase:<6} CPU {cpu / 1e6:8.2f} ms in {(s.num(f'{key}.ns') or 0) / 1e9:5.1f} s"
                         f"  VmHWM {s.text(f'{key}.hwm_kb'):>6} kB  RssAnon {s.text(f'{key}.anon_kb'):>6} kB"
                         f"  activations {s.text(f'{key}.activations')}"
                         f"  threads ended in the window {s.text(f'{key}.threads_ended')}")
    status = ", ".join(f"{name} {s.text(f'tray.{name}.clicker_status')}" for name in ("program", "job", "bare"))
    lines.append(f"  clicker (probe tray-clicks) exit status: {status}")
    lines.append("  (job: JobTray, the bare tray that also reads the system times and sets a new tooltip when the")
    lines.append("   rounded load changes, each second: the least this job needs,"
                 " and the floor the CPU goal is held to.)")
    lines.append("  (CPU: schedstat run time summed over the threads alive at each end of the window;")
    lines.append("   a thread that ended inside a window would be missing there, counted above.)")
    return lines


def show_linux(s):
    lines = []
    for name in ("program", "job", "bare"):
        key = f"linux.{name}"
        cpu = s.num(f"{key}.wait.cpu_ns")
        if cpu is None:
            lines.append(f"  {name}: not measured")
            continue
        lines.append(f"  {name:<7} CPU {cpu / 1e6:8.2f} ms in {(s.num(f'{key}.wait.ns') or 0) / 1e9:5.1f} s"
                     f"  VmHWM {s.text(f'{key}.hwm_kb'):>6} kB  RssAnon {s.text(f'{key}.anon_kb'):>6} kB"
                     f"  threads {s.text(f'{key}.threads')}  wakeups {s.text(f'{key}.wait.switches')}")
    p, j = s.num("linux.program.wait.cpu_ns"), s.num("linux.job.wait.cpu_ns")
    if p is not None and (j or 0) > 0:
        lines.append(f"  program/job CPU waiting hidden: {p / j:.2f} x (goal <= 1.10)")
    rounds = linux_rounds(s)
    for r, p, j, pw, jw in rounds:
        ratio = f"{p / j:.2f} x" if j > 0 else "-"
        lines.append(f"  round {r}: program {p / 1e6:8.2f} ms / job {j / 1e6:8.2f} ms = {ratio}"
                     f"  (wakeups {pw} / {jw})")
    if len(rounds) > 1:
        p, j = sum(r[1] for r in rounds), sum(r[2] for r in rounds)
        lines.append(f"  {len(rounds)} interleaved rounds: program {p / 1e6:.2f} ms / job {j / 1e6:.2f} ms = "
                     + (f"{p / j:.2f} x" if j > 0 else "-") + " (goal <= 1.10)")
    j = s.num("linux.job.wait.cpu_ns")
    for name, label_rule, goal_rule in RULE_TRAYS:
        r = s.num(f"linux.{name}.wait.cpu_ns")
        if r is not None and (j or 0) > 0:
            lines.append(f"  {name}: {r / 1e6:.2f} ms, {label_rule}: {r / j:.2f} x the job (goal <= {goal_rule:.2f})"
                         f"  (wakeups {s.text(f'linux.{name}.wait.switches')})")
    lines.append("  (job: JobQtTray, the bare Qt tray that also reads /proc/stat and sets a new tooltip when the")
    lines.append("   rounded load changes, each second: the floor the CPU goal is held to.)")
    return lines


def show_ir(s):
    lines = []
    for kind in ("measure", "hold"):
        f = per_tick(s, kind)
        if f is not None:
            n1, i1, n2, i2, each = f
            lines.append(f"  {kind:<7} {i1} instructions for {n1} ticks, {i2} for {n2}: {each:.1f} per tick")
    return lines


def show_sizes(s):
    lines = []
    for arch in ("i686", "x86_64"):
        exe = f"build/{arch}/KVLPowerCtrl.exe"
        size = s.num(f"size.{arch}")
        if size is None:
            lines.append(f"  {arch}: no {ROOT / exe}")
            continue
        lines.append(f"  {arch:<7} {exe}: {size} bytes ({size / 1024:.1f} KB)")
        lines += [f"            imports {dll:<14} {kind}" for dll, kind in imports(s, arch)]
    return lines


def show_relay(s):
    lines = []
    t = s.text
    if t("relay.found") == "1":
        lines.append(f"  timer ids set by the program's own code: {t('relay.timer_ids')} ({t('relay.timer_list')},"
                     " as window/id)")
        lines.append(f"  SetTimer calls from its code: {t('relay.set_timer_calls')};"
                     f" KillTimer calls: {t('relay.kill_timer_calls')}")
        lines.append(f"  other timers (timer queues, thread pool, waitable, multimedia) from its code:"
                     f" {t('relay.other_timers')}")
        lines.append(f"  threads created by its code: {t('relay.own_threads')};"
                     f" threads created in its process at all: {t('relay.threads_created')}")
        lines.append(f"  activations during the relay run: {t('relay.activations')}")
    else:
        lines.append("  the relay log did not name the program's module; no counts")
    lines.append("  Linux threads of the process (/proc/PID/task), after the switching window:"
                 f" KVLPowerCtrl {t('tray.program.threads')}, BareTray {t('tray.bare.threads')};"
                 f" under relay: {t('relay.threads')}")
    return lines


def show_toggles(s):
    lines = []
    for n in TOGGLES:
        activations, clicks, rate = ("0", "0", "-") if n == 0 else (
            s.text(f"toggles.activations.{n}"), s.text(f"toggles.clicks.{n}"), s.text(f"toggles.per_second.{n}"))
        lines.append(f"  after {n:5d} toggles: VmRSS {s.text(f'toggles.rss_kb.{n}'):>6} kB"
                     f"  RssAnon {s.text(f'toggles.anon_kb.{n}'):>6} kB  activations {activations}"
                     f"  clicks in the batch {clicks}  ({rate} a second)")
    lines.append(f"  VmHWM at the end: {s.text('toggles.hwm_kb')} kB"
                 " (the rate is beside the fuzzer, on a busy machine)")
    return lines


def show_fuzz(s):
    return [f"  inputs run in all: {fuzz_runs(s)}"]


SECTIONS = {"start": show_start, "tray": show_tray, "linux": show_linux, "ir": show_ir, "sizes": show_sizes,
            "relay": show_relay, "toggles": show_toggles, "fuzz": show_fuzz}


# ---- summary ----

def versus(p, b):
    """"P kB vs bare B kB = +D kB", the difference with its sign."""
    return f"{p} kB vs bare {b} kB = {p - b:+d} kB"


def summary_rows(s):
    """(figure, measured, reference or goal, met?) for every figure, in the table's order."""
    rows = []

    def row(*cells):
        rows.append(cells)

    window = s.window()

    v = s.num("tick.MeasuringTick.ns")
    if v is not None:
        row("1 measuring tick", f"{s.text('tick.MeasuringTick.ns')} ns", "< 1000 ns", met(v < 1000))
    else:
        row("1 measuring tick", "not measured", "< 1000 ns", "-")
    v = s.text("tick.HoldingTick.ns")
    row("1 holding tick", f"{v} ns" if have(v) else "not measured", "reference: the measuring tick", "n/a")
    v = s.text("linux.tick.BM_MeasuringTickOnLinux.ns")
    if have(v):
        row("8 Linux measuring tick (reads /proc/stat)", f"{v} ns", "printed, no goal", "n/a")
    p, j = s.num("linux.program.wait.cpu_ns"), s.num("linux.job.wait.cpu_ns")
    if p is not None and (j or 0) > 0:
        row(f"8 Linux CPU waiting {window} s", f"{p / 1e6:.2f} ms vs Qt job {j / 1e6:.2f} ms = {p / j:.2f} x",
            "<= 1.10 x job", met(p <= 1.1 * j))
    else:
        row(f"8 Linux CPU waiting {window} s", "not measured", "<= 1.10 x job", "-")
    rounds = linux_rounds(s)
    if len(rounds) > 1:
        p, j = sum(r[1] for r in rounds), sum(r[2] for r in rounds)
        if j > 0:
            row(f"8 Linux CPU waiting, {len(rounds)} interleaved rounds of {window} s",
                f"{p / 1e6:.2f} ms vs Qt job {j / 1e6:.2f} ms = {p / j:.2f} x", "<= 1.10 x job", met(p <= 1.1 * j))
    if f := s.nums("linux.program.wait.switches", "linux.job.wait.switches"):
        minutes = (s.num("linux.program.wait.ns") or 60e9) / 60e9
        row("8 Linux wakeups a minute waiting", f"{f[0] / minutes:.0f} vs Qt job {f[1] / minutes:.0f}",
            "printed beside the job", "n/a")
    for name, label_rule, goal_rule in RULE_TRAYS:
        r, j = s.num(f"linux.{name}.wait.cpu_ns"), s.num("linux.job.wait.cpu_ns")
        figure = f"8 Linux CPU waiting {window} s, {label_rule}"
        if r is not None and (j or 0) > 0:
            row(figure, f"{r / 1e6:.2f} ms vs Qt job {j / 1e6:.2f} ms = {r / j:.2f} x", f"<= {goal_rule:.2f} x job",
                met(r <= goal_rule * j))
        else:
            row(figure, "not measured", f"<= {goal_rule:.2f} x job", "-")
    if f := s.nums("linux.program.wait.cpu_ns", "linux.bare.wait.cpu_ns"):
        row(f"8 Linux CPU waiting vs doing nothing", f"{f[0] / 1e6:.2f} ms vs bare Qt tray {f[1] / 1e6:.2f} ms",
            "printed, no goal", "n/a")
    if f := s.nums("linux.program.anon_kb", "linux.bare.anon_kb"):
        row("8 Linux RssAnon", versus(*f), "<= bare + 1024 kB", met(f[0] - f[1] <= 1024))
    if f := s.nums("linux.program.threads", "linux.bare.threads"):
        row("8 Linux threads", f"{f[0]} vs bare {f[1]}", "no more than bare", met(f[0] <= f[1]))
    for kind in ("measure", "hold"):
        f = per_tick(s, kind)
        row(f"1 instructions per {kind} tick", f"{f[4]:.1f}" if f else "not measured", "printed, no goal", "n/a")

    for phase, label in (("wait", "waiting"), ("switch", "switching")):
        p, j, b = (s.num(f"tray.{name}.{phase}.cpu_ns") for name in ("program", "job", "bare"))
        # The floor is the job's while it waits; JobTray ignores the clicks the
        # program switches on, so the switching figure is printed beside it only.
        goal = "<= 1.10 x job" if phase == "wait" else "printed, no goal"
        if p is not None and (j or 0) > 0:
            row(f"2 CPU {label} {window} s", f"{p / 1e6:.2f} ms vs job {j / 1e6:.2f} ms = {p / j:.2f} x", goal,
                met(p <= 1.1 * j) if phase == "wait" else "n/a")
        else:
            row(f"2 CPU {label} {window} s", "not measured", goal, "-")
        if p is not None and (b or 0) > 0:
            row(f"2 CPU {label} vs doing nothing", f"{p / 1e6:.2f} ms vs bare {b / 1e6:.2f} ms = {p / b:.2f} x",
                "printed, no goal", "n/a")
        if phase == "wait":
            for name, label_rule, goal_rule in RULE_TRAYS:
                r = s.num(f"tray.{name}.wait.cpu_ns")
                figure = f"2 CPU waiting {window} s, {label_rule}"
                if r is not None and (j or 0) > 0:
                    row(figure, f"{r / 1e6:.2f} ms vs job {j / 1e6:.2f} ms = {r / j:.2f} x",
                        f"<= {goal_rule:.2f} x job", met(r <= goal_rule * j))
                else:
                    row(figure, "not measured", f"<= {goal_rule:.2f} x job", "-")
        if f := s.nums(f"tray.program.{phase}.anon_kb", f"tray.bare.{phase}.anon_kb"):
            row(f"2 RssAnon {label}", versus(*f), "<= bare + 1024 kB", met(f[0] - f[1] <= 1024))
        else:
            row(f"2 RssAnon {label}", "not measured", "<= bare + 1024 kB", "-")
        if f := s.nums(f"tray.program.{phase}.hwm_kb", f"tray.bare.{phase}.hwm_kb"):
            row(f"2 VmHWM {label}", f"{f[0]} kB vs bare {f[1]} kB", "reference: bare", "n/a")
    v = s.num("tray.program.wait.activations")
    if v is not None:
        row("2 switches while waiting", str(v), "0 on an idle machine", met(v == 0))
    v = s.num("tray.program.switch.activations")
    if v is not None:
        row(f"2 switches from {window} clicks", str(v), str(window), met(v == window))

    p, f, b = (start_figures(s, name) for name in START_PROGRAMS)
    if p and b:
        ratio = p["median"] / b["median"]
        row("3 start to visible window",
            f"median {g(p['median'])} ms ({p['min']}-{p['max']}) vs bare {g(b['median'])} ms ({b['min']}-{b['max']})"
            f" = {ratio:.2f} x", "<= 1.30 x bare window", met(p["median"] <= 1.3 * b["median"]))
    else:
        row("3 start to visible window", "not measured", "<= 1.30 x bare window", "-")
    if p and f and b:
        row("3 start of the window alone (FormWindow)",
            f"median {g(f['median'])} ms = {f['median'] / b['median']:.2f} x bare;"
            f" the program {p['median'] / f['median']:.2f} x it", "printed, no goal", "n/a")

    v = s.num("size.i686")
    if v is not None:
        row("4 i686 executable", f"{v} bytes", "<= 307200 bytes", met(v <= 307200))
        row("4 i686 imports", s.text("dlls.i686.list"), "only Windows' own DLLs",
            met(only_system_dlls(s, "i686")))
    else:
        row("4 i686 executable", "not built", "<= 307200 bytes", "-")
    v = s.num("size.x86_64")
    if v is not None:
        row("4 x86_64 executable", f"{v} bytes", "printed, no goal", "n/a")
        row("4 x86_64 imports", s.text("dlls.x86_64.list"), "only Windows' own DLLs",
            met(only_system_dlls(s, "x86_64")))

    if s.text("relay.found") == "1":
        v, o = s.num("relay.timer_ids"), s.num("relay.other_timers")
        row("5 timers of the program", f"{v} window timer id(s), {o} other timers", "exactly 1",
            met(v == 1 and o == 0))
        v = s.num("relay.own_threads")
        row("5 threads the program creates", str(v), "0", met(v == 0))
    else:
        row("5 timers and threads", "not measured", "1 timer, 0 threads", "-")
    if f := s.nums("tray.program.threads", "tray.bare.threads"):
        row("5 Linux threads of the process", f"{f[0]} vs bare {f[1]}", "no more than bare", met(f[0] <= f[1]))

    if f := s.nums(*(f"toggles.rss_kb.{n}" for n in TOGGLES)):
        row(f"6 VmRSS over {TOGGLES[2]} toggles", f"{f[0]} / {f[1]} / {f[2]} kB ({' / '.join(map(str, TOGGLES))})",
            f"flat: second {TOGGLES[1]} add < 64 kB", met(f[2] - f[1] < 64))
        v = s.num(f"toggles.activations.{TOGGLES[2]}") or 0
        row(f"6 activations from {TOGGLES[2]} toggles", str(v), str(TOGGLES[2]), met(v == TOGGLES[2]))
    else:
        row(f"6 VmRSS over {TOGGLES[2]} toggles", "not measured", "flat", "-")

    v = fuzz_runs(s)
    row("7 fuzzer inputs", str(v), ">= 1000000", met(v >= 1000000))
    return rows


def table(rows, heading=("figure", "measured", "reference/goal", "met?")):
    """The rows under the heading, each column as wide as its widest cell but
    the last, which is left as it is; two spaces before each line."""
    widths = [max(len(r[i]) for r in (heading, *rows)) for i in range(len(heading) - 1)]

    def line(cells, fill=" ", bar=" | "):
        return "  " + bar.join([c.ljust(w, fill) for c, w in zip(cells, widths)] + [cells[-1]])

    return [line(heading), line(("",) * (len(heading) - 1) + ("-" * len(heading[-1]),), "-", "-+-"),
            *(line(r) for r in rows)]


# ---- raw outputs into samples ----

def gbench_samples(doc, prefix):
    """Each benchmark's real time in nanoseconds."""
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    return [f"{prefix}.{b['name']}.ns {b['real_time'] * scale[b.get('time_unit', 'ns')]:.2f}"
            for b in doc["benchmarks"]]


def relay_samples(lines, image_size):
    """The timers and threads asked for by the program's own code (the return
    address of a call inside its image) in the process that loaded it."""
    # The program's process and where its image lies, from the loader's own line.
    pid = base = None
    for line in lines:
        m = re.match(r'([0-9a-f]+):[0-9a-f]+:trace:loaddll:\S+ Loaded L"[^"]*\\\\KVLPowerCtrl\.exe" at ([0-9a-fA-F]+)',
                     line)
        if m:
            pid, base = m.group(1), int(m.group(2), 16)
            break
    if pid is None:
        return ["relay.found 0"]
    timer_calls = {"SetTimer", "SetCoalescableTimer", "SetSystemTimer", "NtUserSetTimer", "NtUserSetSystemTimer"}
    other_timers = {"CreateTimerQueueTimer", "RtlCreateTimer", "CreateThreadpoolTimer", "TpAllocTimer",
                    "CreateWaitableTimerExW", "CreateWaitableTimerA", "CreateWaitableTimerW", "timeSetEvent"}
    thread_calls = {"CreateThread", "CreateRemoteThread", "CreateRemoteThreadEx", "RtlCreateUserThread",
                    "NtCreateThreadEx", "_beginthread", "_beginthreadex"}
    timer_ids, own_timer_calls, other_timer_calls, own_threads, created, kills = set(), 0, 0, 0, 0, 0
    call = re.compile(r'([0-9a-f]+):([0-9a-f]+):Call (\w+)\.(\w+)\((.*)\) ret=([0-9a-f]+)$')
    for line in lines:
        m = call.match(line)
        if not m or m.group(1) != pid:
            continue
        func, args, ret = m.group(4), m.group(5).split(","), int(m.group(6), 16)
        own = base <= ret < base + image_size
        if func in timer_calls and own:
            own_timer_calls += 1
            timer_ids.add((args[0], args[1]))  # window and identifier
        elif func in other_timers and own:
            other_timer_calls += 1
        elif func in ("KillTimer", "NtUserKillTimer") and own:
            kills += 1
        elif func in thread_calls:
            if own:
                own_threads += 1
            # Every thread, whoever asked, is made by one of these two; the
            # calls above them (kernelbase's CreateThread) reach one of them.
            if func in ("RtlCreateUserThread", "NtCreateThreadEx"):
                created += 1
    return ["relay.found 1",
            f"relay.timer_ids {len(timer_ids)}",
            f"relay.timer_list {','.join(f'{w}/{i}' for w, i in sorted(timer_ids)) or '-'}",
            f"relay.set_timer_calls {own_timer_calls}",
            f"relay.kill_timer_calls {kills}",
            f"relay.other_timers {other_timer_calls}",
            f"relay.own_threads {own_threads}",
            f"relay.threads_created {created}",
            f"relay.wine_threads {max(created - own_threads, 0)}"]


def main(argv):
    usage = __doc__.split("\n\n")[1]
    if len(argv) == 3 and argv[0] == "gbench":
        out = gbench_samples(json.loads(Path(argv[1]).read_text()), argv[2])
    elif len(argv) == 3 and argv[0] == "relay":
        out = relay_samples(Path(argv[1]).read_text(errors="replace").splitlines(), int(argv[2], 16))
    elif len(argv) == 3 and argv[0] == "show" and argv[1] in SECTIONS:
        out = SECTIONS[argv[1]](Samples(read_samples(Path(argv[2]).read_text().splitlines())))
    elif len(argv) == 2 and argv[0] == "summary":
        out = table(summary_rows(Samples(read_samples(Path(argv[1]).read_text().splitlines()))))
    else:
        print(f"usage:\n{usage}", file=sys.stderr)
        return 2
    for line in out:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
