"""Runs the end-to-end suites (e2e/test_*.py, or the files named on the command line) against the test
build.

As root, files run side by side, each in a network namespace of its own (loopback up, a default route
over it so the engine counts the namespace online) with an X display and a temporary folder of its own,
so the fixed loopback ports of the local services never collide. Each file also has a process namespace
and a folder of X sockets of its own where the system allows them: the app's process watcher then lists
only what its own file started (another file's stand-in "firefox" would be flagged in an exam otherwise),
an X client that connects through the socket file reaches its own file's display, and whatever a file
leaves running ends with it. QUARN_E2E_JOBS sets how many files run
at once (default: half the processors, at most 4: the app and its web processes take about a core
each); the longest files start first (e2e/durations.json, and the times of this build's last run kept
in e2e-times.json beside the binary). A file that makes its own namespace (test_loopback_only.py) gets its display and folder but
stays in the namespace it is started in. Each file's output is printed whole when it ends; the run ends
with the failed files and their failed cases. A file that failed side by side runs once more on its own
(named in the output either way); the run exits nonzero when a file fails alone too.

Without the right to make namespaces the files run one after another in this process, as one unittest
run, on $DISPLAY or on a display of xvfb-run's when there is none."""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCREEN = "1920x1080x24"
INSIDE = "--inside"
SERIAL = "--serial"
# Files that start themselves again in a namespace of their own.
OWN_NAMESPACE = {"test_loopback_only.py"}
FILE_TIMEOUT = 40 * 60


def default_jobs():
    try:
        return max(1, int(os.environ["QUARN_E2E_JOBS"]))
    except (KeyError, ValueError):
        return max(1, min(4, (os.cpu_count() or 2) // 2))


def test_files(args):
    if args:
        return [os.path.basename(a) for a in args]
    return sorted(f for f in os.listdir(HERE) if f.startswith("test_") and f.endswith(".py"))


def can_unshare():
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("ip") or not shutil.which("Xvfb"):
        return False
    return subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0


# A process namespace with its own /proc; the first process of it, run.py --inside, reaps what ends
# orphaned there, and when unshare is killed (a file past its time) the namespace goes with it.
PID_NAMESPACE = ["-p", "-f", "--mount-proc", "--kill-child"]
X_SOCKETS = "/tmp/.X11-unix"


def can_unshare_pids():
    return subprocess.run(["unshare", *PID_NAMESPACE, "true"], capture_output=True).returncode == 0


def as_first_process(work):
    """Runs `work` in a child and, as the first process of a process namespace, reaps every process that
    ends orphaned there until the child is done; answers the child's exit status. (When this process
    ends, the system ends whatever is left in the namespace.)"""
    sys.stdout.flush()
    sys.stderr.flush()
    child = os.fork()
    if child == 0:
        code = 1
        try:
            code = work()
        except BaseException:
            traceback.print_exc()
        finally:
            sys.stdout.flush()
            sys.stderr.flush()
            os._exit(code)
    while True:
        pid, status = os.wait()
        if pid == child:
            return os.waitstatus_to_exitcode(status)


def start_xvfb(tries=3):
    """Starts an Xvfb that picks a free display number itself (-displayfd); answers (process, ":N").
    Servers started at the same moment by files side by side can race for one number's lock and
    socket, and the loser exits: it is started again."""
    for attempt in range(1, tries + 1):
        read, write = os.pipe()
        errors = tempfile.TemporaryFile()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN, "-nolisten", "tcp"],
                                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=errors)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as f:
            while not number.endswith(b"\n"):
                chunk = f.read(1)
                if not chunk:
                    break
                number += chunk
        if number.strip():
            errors.close()
            return proc, ":" + number.decode().strip()
        proc.kill()
        proc.wait()
        errors.seek(0)
        said = errors.read().decode(errors="replace").strip().splitlines()[-3:]
        errors.close()
        if attempt == tries:
            raise RuntimeError("Xvfb did not start: " + " / ".join(said))
        time.sleep(random.uniform(0.2, 1.0) * attempt)


def run_inside(name):
    """The run of one file in its own namespace (run.py started itself under unshare -n): loopback up,
    the default route, a display of its own, then the file's cases."""
    if os.getpid() == 1:
        # The namespace's own folder of X sockets. Files side by side can get one display number (each
        # server is reached through the abstract socket of its network namespace), but the socket file
        # in /tmp/.X11-unix is the last started server's: a client that connects through the file
        # (python-xlib, test_loopback_only's app in a network namespace of its own) reached another
        # file's display, and test_notes' window-manager close ended another file's app.
        os.makedirs(X_SOCKETS, mode=0o1777, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X_SOCKETS], check=True)
        return as_first_process(lambda: run_inside(name))
    if name not in OWN_NAMESPACE:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "route", "add", "default", "dev", "lo"], check=True)
    xvfb, display = start_xvfb()
    try:
        env = dict(os.environ, DISPLAY=display,
                   PYTHONPATH=os.pathsep.join(p for p in (HERE, os.environ.get("PYTHONPATH")) if p))
        return subprocess.run([sys.executable, "-m", "unittest", "-v", name[:-3]], cwd=HERE, env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait(10)


# Seconds each file took in an earlier run: the long files start first, so that none of them begins
# when the others are nearly done and holds the run up alone. The record of this build's last run
# (beside the binary) comes before the checked-in figures of a run on a machine like CI's.
DURATIONS = os.path.join(HERE, "durations.json")


def times_record():
    binary = os.environ.get("QUARN_BINARY")
    return os.path.join(os.path.dirname(os.path.abspath(binary)), "e2e-times.json") if binary else None


def read_times(path):
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        return {k: float(v) for k, v in data.items() if isinstance(v, (int, float))} if isinstance(data, dict) else {}
    except (OSError, ValueError):
        return {}


def longest_first(files):
    known = read_times(DURATIONS)
    record = times_record()
    if record:
        known.update(read_times(record))
    # unknown files (new ones) first among equals: their length is not known
    return sorted(files, key=lambda name: -known.get(name, float("inf")))


def keep_times(results):
    record = times_record()
    if not record:
        return
    times = read_times(record)
    times.update({name: round(took) for name, (code, _, took) in results.items() if code == 0})
    try:
        with open(record + ".part", "w", encoding="utf-8") as f:
            json.dump(times, f, indent=1, sort_keys=True)
        os.replace(record + ".part", record)
    except OSError:
        pass


FAILED_CASE = re.compile(r"^(FAIL|ERROR): (\S+) \((\S+)\)", re.M)


def run_parallel(files, jobs):
    base = tempfile.mkdtemp(prefix="quarn-e2e-run-")
    pids = PID_NAMESPACE if can_unshare_pids() else []
    results = {}
    lock = threading.Lock()
    queue = longest_first(files)

    def worker():
        while True:
            with lock:
                if not queue:
                    return
                name = queue.pop(0)
            tmp = os.path.join(base, name[:-3])
            os.makedirs(tmp)
            cmd = [sys.executable, os.path.abspath(__file__), INSIDE, name]
            if name not in OWN_NAMESPACE:
                cmd = ["unshare", "-n", *pids, "--"] + cmd
            elif pids:
                cmd = ["unshare", *pids, "--"] + cmd
            begun = time.time()
            try:
                run = subprocess.run(cmd, cwd=HERE, env=dict(os.environ, TMPDIR=tmp), stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, timeout=FILE_TIMEOUT)
                code, out = run.returncode, run.stdout.decode("utf-8", "replace")
            except subprocess.TimeoutExpired as e:
                code = -1
                out = (e.stdout or b"").decode("utf-8", "replace") + f"\n[run] {name} ran past {FILE_TIMEOUT}s\n"
            took = time.time() - begun
            shutil.rmtree(tmp, ignore_errors=True)
            with lock:
                results[name] = (code, out, took)
                bar = "=" * 30
                sys.stdout.write(f"\n{bar} {name}: {'ok' if code == 0 else 'FAILED'} in {took:.0f}s {bar}\n{out}")
                sys.stdout.flush()

    print(f"[run] {len(files)} files, {jobs} at a time, each in its own namespace{'s' if pids else ''} and display",
          flush=True)
    threads = [threading.Thread(target=worker) for _ in range(min(jobs, len(files)))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    shutil.rmtree(base, ignore_errors=True)

    return results


def report(files, results, started, label):
    failed = [n for n in files if results[n][0] != 0]
    print(f"\n[run] {label}: {len(files) - len(failed)} of {len(files)} files passed in {time.time() - started:.0f}s")
    for name in files:
        print(f"[run]   {results[name][2]:6.0f}s  {'ok    ' if results[name][0] == 0 else 'FAILED'}  {name}")
    if failed:
        print("[run] failed:")
        for name in failed:
            cases = FAILED_CASE.findall(results[name][1])
            print(f"[run]   {name}" + ("" if cases else f" (exit status {results[name][0]})"))
            for kind, case, where in cases:
                print(f"[run]     {kind}: {where if where.endswith('.' + case) else where + '.' + case}")
    return failed


def run_side_by_side(files, jobs):
    """Every file side by side; a file that failed there runs once more on its own, and the run fails
    when it fails alone too. Files that pass only alone are named, so a race that needs a loaded
    machine stays in sight."""
    started = time.time()
    results = run_parallel(files, jobs)
    keep_times(results)
    failed = report(files, results, started, "side by side")
    if not failed or jobs == 1:
        return 1 if failed else 0
    print(f"\n[run] running {len(failed)} failed file(s) again, one at a time", flush=True)
    again = time.time()
    still = report(failed, run_parallel(failed, 1), again, "alone")
    passed_alone = [n for n in failed if n not in still]
    if passed_alone:
        print("[run] failed side by side but passed alone (look into these): " + ", ".join(passed_alone))
    return 1 if still else 0


def run_serial(files):
    if not os.environ.get("DISPLAY"):
        return subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable,
                               os.path.abspath(__file__), SERIAL, *files]).returncode
    sys.path.insert(0, HERE)
    suite = unittest.TestSuite(unittest.defaultTestLoader.discover(HERE, pattern=f) for f in files)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


def main(argv):
    # the files run from e2e/, so a binary named relative to the caller's folder is named whole
    if os.environ.get("QUARN_BINARY"):
        os.environ["QUARN_BINARY"] = os.path.abspath(os.environ["QUARN_BINARY"])
    if argv[:1] == [INSIDE]:
        return run_inside(argv[1])
    if argv[:1] == [SERIAL]:
        return run_serial(test_files(argv[1:]))
    files = test_files(argv)
    if can_unshare():
        return run_side_by_side(files, default_jobs())
    return run_serial(files)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
