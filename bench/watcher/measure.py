#!/usr/bin/env python3
"""The watcher's CPU share over a stretch of an idle desktop-like load, next
to a shell loop that does the same job once a second with pactl and fuser, in
one run. Both look at the same stand-in camera node; the process table holds
a few hundred idle processes, a call's recorder and a player.

    measure.py HELPER RECORDER SECONDS
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

IDLE_PROCESSES = 300
SETTLE_SECONDS = 3


def cpu_seconds(usage):
    return usage.ru_utime + usage.ru_stime


def run_time(pid):
    """CPU time of every thread of a process so far, in seconds (ns exact)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as stat:
            total += int(stat.read().split()[0])
    return total / 1e9


def detached(argv, env):
    """Starts a program whose parent exits at once, as a desktop starts an
    application: it is no descendant of this script, which is the watcher's
    parent. Returns its pid."""
    read_end, write_end = os.pipe()
    middle = os.fork()
    if middle == 0:
        if os.fork() == 0:
            os.close(read_end)
            os.write(write_end, b"%d" % os.getpid())
            os.close(write_end)
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.execvpe(argv[0], argv, env)
        os._exit(0)
    os.close(write_end)
    os.waitpid(middle, 0)
    pid = int(os.read(read_end, 32))
    os.close(read_end)
    return pid


def main():
    helper, recorder, seconds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    devices = tempfile.mkdtemp(prefix="talvenor-bench-dev-")
    node = os.path.join(devices, "video0")
    with open(node, "w") as stand_in:
        stand_in.write("stand-in camera node")

    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    load = [subprocess.Popen(["sleep", str(seconds + 60)], **quiet) for _ in range(IDLE_PROCESSES)]
    call = dict(os.environ, PULSE_PROP="application.id=org.example.Call")
    apps = [detached([recorder, "talvenor_microphone", "1"], call),
            detached(["pacat", "--playback", "/dev/zero"], dict(os.environ))]
    time.sleep(1)

    watcher_env = dict(os.environ, TALVENOR_TEST_DEV_ROOT=devices)
    watcher = subprocess.Popen([helper, "--watch-calls"], env=watcher_env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    loop = ("for i in $(seq %d); do pactl list source-outputs >/dev/null; "
            "fuser %s/video* >/dev/null 2>&1; sleep 1; done" % (seconds, devices))
    started = time.monotonic()
    shell = subprocess.Popen(["bash", "-c", loop], **quiet)
    # Steady state only for the per-tick cost: start-up is left out.
    time.sleep(SETTLE_SECONDS)
    settled_cpu, settled_at = run_time(watcher.pid), time.monotonic()
    _, _, shell_usage = os.wait4(shell.pid, 0)
    elapsed = time.monotonic() - started
    steady_cpu, steady_time = run_time(watcher.pid) - settled_cpu, time.monotonic() - settled_at
    watcher.send_signal(signal.SIGKILL)
    _, _, watcher_usage = os.wait4(watcher.pid, 0)
    lines = watcher.stdout.read().decode().splitlines()

    for process in load:
        process.kill()
        process.wait()
    for pid in apps:
        os.kill(pid, signal.SIGKILL)
    shutil.rmtree(devices)

    watcher_cpu = cpu_seconds(watcher_usage)
    shell_cpu = cpu_seconds(shell_usage)
    print("wall time                 %.1f s" % elapsed)
    print("watcher CPU               %.3f s  (%.3f%% of one core)" % (watcher_cpu, 100 * watcher_cpu / elapsed))
    print("watcher steady tick       %.0f us CPU per tick (%.1f s after start-up)"
          % (1e6 * steady_cpu / steady_time, steady_time))
    print("pactl + fuser loop CPU    %.3f s  (%.3f%% of one core)" % (shell_cpu, 100 * shell_cpu / elapsed))
    print("loop / watcher            %.1f x" % (shell_cpu / watcher_cpu if watcher_cpu > 0 else float("inf")))
    print("watcher lines             %s" % lines)


if __name__ == "__main__":
    main()
