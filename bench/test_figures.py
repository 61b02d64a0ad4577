"""The benchmark's figures from raw samples: medians, the summary's verdicts
at their goals, the table's layout, and the readings of the raw outputs.

  cd bench && python3 -m unittest test_figures
"""
import unittest

import figures
from figures import Samples


def rows_of(samples):
    return {r[0]: r[1:] for r in figures.summary_rows(Samples(samples))}


def starts(name, *values, ends=()):
    """StartWatch's rounds of NAME: round 1 first, then the counted ones."""
    out = {f"start.{name}.{r}": v for r, v in enumerate(values, 1)}
    out.update({f"start.{name}.{r}.end": v for r, v in enumerate(ends, 1)})
    return out


def linux_rounds(*rounds):
    """bench/linux.sh's rounds: (program ns, job ns) each, with 60 wakeups of both."""
    out = {}
    for r, (p, j) in enumerate(rounds, 1):
        out.update({f"linux.program.round.{r}.wait.cpu_ns": str(p), f"linux.job.round.{r}.wait.cpu_ns": str(j),
                    f"linux.program.round.{r}.wait.switches": "60", f"linux.job.round.{r}.wait.switches": "60"})
    return out


class MedianTest(unittest.TestCase):
    def test_middle_of_the_sorted_values_and_of_an_even_count_the_mean_of_the_two_middle_ones(self):
        cases = [
            ([7.0], 7.0),
            ([30.0, 10.0, 20.0], 20.0),
            ([40.0, 10.0, 30.0, 20.0], 25.0),
            ([5.0, 1.0, 5.0, 9.0, 5.0], 5.0),
            ([2.0, 2.0, 8.0, 8.0], 5.0),
            ([100.5, 99.0, 101.0, 250.0, 98.5, 99.5], 100.0),
        ]
        for values, expected in cases:
            with self.subTest(values=values):
                self.assertEqual(figures.median(values), expected)

    def test_no_values_have_no_median(self):
        with self.assertRaises(ValueError):
            figures.median([])

    def test_the_warm_up_start_is_not_counted_and_starts_sort_by_value(self):
        # Round 1 would move the median, and as texts "99.0" sorts after "101.0".
        s = Samples(starts("KVLPowerCtrl.exe", "900.0", "101.0", "99.0", "100.5", "250.0",
                           ends=("5.0", "12.5", "8.0", "9.0", "30.0")))
        f = figures.start_figures(s, "KVLPowerCtrl.exe")
        self.assertEqual((f["median"], f["min"], f["max"]), (100.75, "99.0", "250.0"))
        self.assertEqual(figures.show_start(s)[:2], [
            "  KVLPowerCtrl.exe   median   100.8 ms  min    99.0  max   250.0"
            "  (4 starts: 99.0 100.5 101.0 250.0; warm-up 900.0 ms)",
            "                     ends 8.0 9.0 12.5 30.0 ms after the request to end",
        ])
        self.assertIsNone(figures.start_figures(Samples(starts("BareWindow.exe", "50.0")), "BareWindow.exe"))


class LinuxTest(unittest.TestCase):
    def test_each_round_and_the_sum_of_the_rounds_are_printed_as_program_over_job(self):
        samples = {"linux.program.wait.cpu_ns": "17600000", "linux.job.wait.cpu_ns": "13900000",
                   **linux_rounds((17600000, 13900000), (30900000, 20900000))}
        lines = figures.show_linux(Samples(samples))
        self.assertIn("  program/job CPU waiting hidden: 1.27 x (goal <= 1.10)", lines)
        self.assertIn("  round 1: program    17.60 ms / job    13.90 ms = 1.27 x  (wakeups 60 / 60)", lines)
        self.assertIn("  round 2: program    30.90 ms / job    20.90 ms = 1.48 x  (wakeups 60 / 60)", lines)
        self.assertIn("  2 interleaved rounds: program 48.50 ms / job 34.80 ms = 1.39 x (goal <= 1.10)", lines)

    def test_a_single_round_has_no_sum_and_no_row_of_rounds(self):
        samples = {"linux.program.wait.cpu_ns": "11000000", "linux.job.wait.cpu_ns": "10000000",
                   **linux_rounds((11000000, 10000000))}
        lines = figures.show_linux(Samples(samples))
        self.assertFalse([line for line in lines if "interleaved" in line])
        self.assertFalse([row for row in rows_of(samples) if "interleaved" in row])
        self.assertEqual(rows_of(samples)["8 Linux CPU waiting 60 s"][2], "yes")


class TableTest(unittest.TestCase):
    def test_columns_as_wide_as_their_widest_cell_or_heading_and_the_last_left_as_it_is(self):
        cases = [
            ([("a", "b", "c", "yes")], [
                "  figure | measured | reference/goal | met?",
                "  -------+----------+----------------+-----",
                "  a      | b        | c              | yes",
            ]),
            ([("1 a longer figure", "12 ns", "< 1000 ns", "n/a"), ("2", "3 kB vs bare 1 kB", "x", "NO")], [
                "  figure            | measured          | reference/goal | met?",
                "  ------------------+-------------------+----------------+-----",
                "  1 a longer figure | 12 ns             | < 1000 ns      | n/a",
                "  2                 | 3 kB vs bare 1 kB | x              | NO",
            ]),
            ([("f", "m", "a goal wider than its heading", "not measured at all")], [
                "  figure | measured | reference/goal                | met?",
                "  -------+----------+-------------------------------+-----",
                "  f      | m        | a goal wider than its heading | not measured at all",
            ]),
        ]
        for rows, expected in cases:
            with self.subTest(rows=rows):
                self.assertEqual(figures.table(rows), expected)


class SummaryTest(unittest.TestCase):
    def test_each_goal_is_met_up_to_its_bound_and_not_beyond(self):
        tray = {"tray.bare.wait.cpu_ns": "50000000", "tray.bare.wait.anon_kb": "2000"}
        cases = [
            # samples, figure, measured, met?
            ({**tray, "tray.program.wait.cpu_ns": "110000000", "tray.job.wait.cpu_ns": "100000000"},
             "2 CPU waiting 60 s", "110.00 ms vs job 100.00 ms = 1.10 x", "yes"),
            ({**tray, "tray.program.wait.cpu_ns": "110000001", "tray.job.wait.cpu_ns": "100000000"},
             "2 CPU waiting 60 s", "110.00 ms vs job 100.00 ms = 1.10 x", "NO"),
            ({**tray, "tray.program-running.wait.cpu_ns": "120000000", "tray.job.wait.cpu_ns": "100000000"},
             "2 CPU waiting 60 s, one rule for a running program", "120.00 ms vs job 100.00 ms = 1.20 x", "yes"),
            ({**tray, "tray.program-running.wait.cpu_ns": "120000001", "tray.job.wait.cpu_ns": "100000000"},
             "2 CPU waiting 60 s, one rule for a running program", "120.00 ms vs job 100.00 ms = 1.20 x", "NO"),
            ({**tray, "tray.program-front.wait.cpu_ns": "110000001", "tray.job.wait.cpu_ns": "100000000"},
             "2 CPU waiting 60 s, one rule for a program in front", "110.00 ms vs job 100.00 ms = 1.10 x", "NO"),
            ({**tray, "tray.program.wait.anon_kb": "3024"}, "2 RssAnon waiting", "3024 kB vs bare 2000 kB = +1024 kB",
             "yes"),
            ({**tray, "tray.program.wait.anon_kb": "3025"}, "2 RssAnon waiting", "3025 kB vs bare 2000 kB = +1025 kB",
             "NO"),
            ({**tray, "tray.program.wait.anon_kb": "1988"}, "2 RssAnon waiting", "1988 kB vs bare 2000 kB = -12 kB",
             "yes"),
            ({"linux.program.wait.cpu_ns": "110000000", "linux.job.wait.cpu_ns": "100000000"},
             "8 Linux CPU waiting 60 s", "110.00 ms vs Qt job 100.00 ms = 1.10 x", "yes"),
            ({"linux.program.wait.cpu_ns": "110000001", "linux.job.wait.cpu_ns": "100000000"},
             "8 Linux CPU waiting 60 s", "110.00 ms vs Qt job 100.00 ms = 1.10 x", "NO"),
            ({**linux_rounds((60000000, 50000000), (50000000, 50000000))},
             "8 Linux CPU waiting, 2 interleaved rounds of 60 s", "110.00 ms vs Qt job 100.00 ms = 1.10 x", "yes"),
            ({**linux_rounds((60000001, 50000000), (50000000, 50000000))},
             "8 Linux CPU waiting, 2 interleaved rounds of 60 s", "110.00 ms vs Qt job 100.00 ms = 1.10 x", "NO"),
            ({"linux.program-running.wait.cpu_ns": "120000000", "linux.job.wait.cpu_ns": "100000000"},
             "8 Linux CPU waiting 60 s, one rule for a running program", "120.00 ms vs Qt job 100.00 ms = 1.20 x",
             "yes"),
            ({"linux.program-front.wait.cpu_ns": "110000001", "linux.job.wait.cpu_ns": "100000000"},
             "8 Linux CPU waiting 60 s, one rule for a program in front", "110.00 ms vs Qt job 100.00 ms = 1.10 x",
             "NO"),
            ({"linux.program.threads": "4", "linux.bare.threads": "4"}, "8 Linux threads", "4 vs bare 4", "yes"),
            ({"linux.program.threads": "5", "linux.bare.threads": "4"}, "8 Linux threads", "5 vs bare 4", "NO"),
            ({"tick.MeasuringTick.ns": "999.99"}, "1 measuring tick", "999.99 ns", "yes"),
            ({"tick.MeasuringTick.ns": "1000.00"}, "1 measuring tick", "1000.00 ns", "NO"),
            ({**starts("KVLPowerCtrl.exe", "1.0", "130.0"), **starts("BareWindow.exe", "1.0", "100.0")},
             "3 start to visible window", "median 130 ms (130.0-130.0) vs bare 100 ms (100.0-100.0) = 1.30 x", "yes"),
            ({**starts("KVLPowerCtrl.exe", "1.0", "130.0", "130.4"), **starts("BareWindow.exe", "1.0", "100.0")},
             "3 start to visible window", "median 130.2 ms (130.0-130.4) vs bare 100 ms (100.0-100.0) = 1.30 x", "NO"),
            ({"size.i686": "307200"}, "4 i686 executable", "307200 bytes", "yes"),
            ({"size.i686": "307201"}, "4 i686 executable", "307201 bytes", "NO"),
            ({"size.i686": "1", "dlls.i686.list": "KERNEL32.dll,api-ms-win-crt-heap-l1-1-0.dll"}, "4 i686 imports",
             "KERNEL32.dll,api-ms-win-crt-heap-l1-1-0.dll", "yes"),
            ({"size.i686": "1", "dlls.i686.list": "KERNEL32.dll,libstdc++-6.dll"}, "4 i686 imports",
             "KERNEL32.dll,libstdc++-6.dll", "NO"),
            ({"relay.found": "1", "relay.timer_ids": "1", "relay.other_timers": "0"}, "5 timers of the program",
             "1 window timer id(s), 0 other timers", "yes"),
            ({"relay.found": "1", "relay.timer_ids": "1", "relay.other_timers": "1"}, "5 timers of the program",
             "1 window timer id(s), 1 other timers", "NO"),
            ({"toggles.rss_kb.0": "9000", "toggles.rss_kb.5000": "9100", "toggles.rss_kb.10000": "9163"},
             "6 VmRSS over 10000 toggles", "9000 / 9100 / 9163 kB (0 / 5000 / 10000)", "yes"),
            ({"toggles.rss_kb.0": "9000", "toggles.rss_kb.5000": "9100", "toggles.rss_kb.10000": "9164"},
             "6 VmRSS over 10000 toggles", "9000 / 9100 / 9164 kB (0 / 5000 / 10000)", "NO"),
            ({"bench.window": "30", "tray.program.switch.activations": "30"}, "2 switches from 30 clicks", "30", "yes"),
            ({"fuzz.1.runs": "500000", "fuzz.2.runs": "500000"}, "7 fuzzer inputs", "1000000", "yes"),
            ({"fuzz.1.runs": "500000", "fuzz.2.runs": ""}, "7 fuzzer inputs", "500000", "NO"),
        ]
        for samples, figure, measured, verdict in cases:
            with self.subTest(figure=figure, samples=samples):
                self.assertEqual(rows_of(samples)[figure][0::2], (measured, verdict))

    def test_a_figure_not_measured_says_so_and_has_no_verdict(self):
        rows = rows_of({"tray.program.wait.cpu_ns": "1000", "tray.job.wait.cpu_ns": "0", "relay.found": "0"})
        for figure in ("1 measuring tick", "2 CPU waiting 60 s", "2 RssAnon switching", "3 start to visible window",
                       "4 i686 executable", "5 timers and threads", "6 VmRSS over 10000 toggles"):
            with self.subTest(figure=figure):
                self.assertIn(rows[figure][0], ("not measured", "not built"))
                self.assertEqual(rows[figure][2], "-")
        self.assertEqual(rows["1 holding tick"][0], "not measured")


class RawOutputTest(unittest.TestCase):
    def test_google_benchmark_times_in_nanoseconds(self):
        doc = {"benchmarks": [{"name": "MeasuringTick", "real_time": 1.5, "time_unit": "us"},
                              {"name": "HoldingTick", "real_time": 42.123}]}
        self.assertEqual(figures.gbench_samples(doc, "tick"),
                         ["tick.MeasuringTick.ns 1500.00", "tick.HoldingTick.ns 42.12"])

    def test_relay_counts_only_what_the_programs_own_code_asks_for(self):
        log = [
            '0030:0034:Call user32.SetTimer(00010020,00000007,00000064,00000000) ret=7b001000',
            '0020:0024:trace:loaddll:build_module'
            ' Loaded L"C:\\\\bench\\\\KVLPowerCtrl.exe" at 0000000140000000: native',
            # The program's timer, set again on a new interval, and one Wine sets on its behalf.
            '0020:0024:Call user32.SetTimer(00010050,00000001,000003e8,00000000) ret=140001234',
            '0020:0024:Call user32.SetTimer(00010050,00000001,000005dc,00000000) ret=140001234',
            '0020:0024:Call user32.SetTimer(00010050,00000009,000005dc,00000000) ret=7b001000',
            '0020:0024:Call user32.KillTimer(00010050,00000001) ret=140001300',
            '0020:0024:Call kernel32.CreateTimerQueueTimer(0011fe00,00000000,14000a000) ret=14000ffff',
            '0020:0024:Call kernel32.CreateTimerQueueTimer(0011fe00,00000000,14000a000) ret=140010000',
            # A thread of Wine's own, made through ntdll.
            '0020:0028:Call kernelbase.CreateThread(00000000,00000000,7b00a000) ret=7b002000',
            '0020:0028:Call ntdll.NtCreateThreadEx(0011fd00,001fffff,00000000) ret=7b003000',
            # Another process of the prefix.
            '0030:0034:Call kernelbase.CreateThread(00000000,00000000,00401000) ret=140001000',
        ]
        found = figures.read_samples(figures.relay_samples(log, 0x10000))
        self.assertEqual(found, {
            "relay.found": "1", "relay.timer_ids": "1", "relay.timer_list": "00010050/00000001",
            "relay.set_timer_calls": "2", "relay.kill_timer_calls": "1", "relay.other_timers": "1",
            "relay.own_threads": "0", "relay.threads_created": "1", "relay.wine_threads": "1",
        })
        self.assertEqual(figures.relay_samples(log[:1], 0x10000), ["relay.found 0"])


if __name__ == "__main__":
    unittest.main()
