#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From the command's start to the first picture whole on the screen, for
# QUELO's window and, side by side, feh and nsxiv showing the same screen
# as a PNG: on a private Xvfb (1024x768, no window manager), a small Xlib
# tool starts the viewer and grabs the whole screen in a loop (MIT-SHM); the time is
# that of the first grab from which the screen no longer changed until the
# end of the run (1.5 s).  Each viewer runs 15 times; the median and the
# spread are printed.  The picture is samples/sunset.mag (640x400 on
# 640x480), and its PNG snapshot for the others.
# With a second build directory, its QUELO takes its turn among them, so
# that before and after are told in one run.
# Then the steps of QUELO's start (STEPS runs of each build, 10 by default,
# 0 for none), from the system calls that mark them (strace, only those
# calls stopped): the window's module opened, the X server connected to
# (its libraries loaded and started), the server's first answer, the
# window made (its shared memory), and the last request before the wait
# (the whole picture put; a run of -w10); milliseconds from the program's
# start, medians.
# Usage: bench/scripts/first-picture.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default: build)
# Installs xvfb, feh, nsxiv, gcc, libx11-dev and strace when they are missing.
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" xvfb feh nsxiv gcc libx11-dev libxext-dev strace
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
picture=$(realpath "$here/../../samples/sunset.mag")
runs=${RUNS:-15}
steps=${STEPS:-10}

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/poll.c" <<'C'
/* poll SECONDS COMMAND...: starts COMMAND, grabs the root window until
   SECONDS have passed, then prints the milliseconds from the start to the
   first grab of the screen as it stayed (the last change), and ends it. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static uint64_t hash_image(XImage* image) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* row = (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
        for (int x = 0; x < image->width * 4; x += 4) h = (h ^ *(const uint32_t*)(row + x)) * 1099511628211ull;
    }
    return h;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    double seconds = atof(argv[1]);
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) return 2;
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    /* Shared-memory grabs: quick, so that the X server is seldom busy
       with the poll when the viewer asks it something. */
    XShmSegmentInfo shm;
    XImage* image = XShmCreateImage(d, DefaultVisual(d, DefaultScreen(d)),
                                    DefaultDepth(d, DefaultScreen(d)), ZPixmap, NULL, &shm,
                                    a.width, a.height);
    shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    shmctl(shm.shmid, IPC_RMID, NULL);
    XShmGetImage(d, root, image, 0, 0, AllPlanes);
    uint64_t empty = hash_image(image);
    double start = now();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    uint64_t last = empty;
    double changed = -1;
    while (now() - start < seconds) {
        XShmGetImage(d, root, image, 0, 0, AllPlanes);
        double t = now();
        uint64_t h = hash_image(image);
        if (h != last) {
            last = h;
            changed = t;
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    if (last == empty || changed < 0) {
        printf("nothing\n");
        return 1;
    }
    printf("%.1f\n", (changed - start) * 1000);
    return 0;
}
C
gcc -O2 -o "$work/poll" "$work/poll.c" -lX11 -lXext

# The same screen as a PNG, for feh and nsxiv.
mkdir "$work/shots"
QUELO_DISPLAY=png:"$work/shots" "$build/quelo" -i -w0 "$picture" >/dev/null
png=$(ls "$work"/shots/*.png | head -1)

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"

# The viewers take turns, so that a change in the machine's load falls on
# all of them alike; the screen is left alone for a moment between runs.
run() {  # name, command...
  local name=$1
  shift
  sleep 0.3
  echo "$name $("$work/poll" 1.5 "$@")" >> "$work/times"
}
for _ in $(seq "$runs"); do
  run quelo env QUELO_DISPLAY=window "$build/quelo" -i -k "$picture"
  [ -n "$other" ] && run other env QUELO_DISPLAY=window "$other/quelo" -i -k "$picture"
  run feh feh "$png"
  run nsxiv nsxiv "$png"
done
for name in quelo ${other:+other} feh nsxiv; do
  awk -v name="$name" '$1 == name {print $2}' "$work/times" | sort -n | awk -v name="$name" '
    $1 == "nothing" {missed++; next} {t[++n] = $1}
    END {printf "%-8s median %6.1f ms   (min %.1f, max %.1f, %d runs, %d without a picture)\n",
      name, t[int((n + 1) / 2)], t[1], t[n], n, missed}'
done

# The steps, each build's runs in turn.
cat > "$work/steps.py" <<'PY'
import re, sys, statistics
# One trace a file: the milestones' times from the program's execve.
names = ["module opened", "X connected", "server answered", "window made", "picture put"]
def milestones(path):
    t0 = module = connect = answer = window = last = None
    fd = None
    writes = []
    for line in open(path, errors="replace"):
        m = re.match(r"\d+ +(\d+\.\d+) (\w+)\((.*)", line)
        if not m:
            continue
        t, call, rest = float(m.group(1)), m.group(2), m.group(3)
        if call == "execve" and "/quelo\"" in rest and t0 is None:
            t0 = t
        elif call == "openat" and re.search(r"/quelo-(x11|window)\.so", rest) and module is None:
            module = t
        elif call == "connect" and module is not None and connect is None and "X11-unix" in rest:
            connect, fd = t, rest.split(",")[0]
        elif fd is not None and rest.startswith(fd + ","):
            if call in ("recvfrom", "recvmsg", "read") and answer is None and "EAGAIN" not in rest:
                answer = t
            if call in ("writev", "sendmsg", "write"):
                writes.append(t)
        elif call in ("memfd_create", "shmget") and connect is not None and window is None:
            window = t
    # The picture: the last request before the wait (writes stop for 200 ms).
    for a, b in zip(writes, writes[1:] + [float("inf")]):
        if b - a >= 0.2:
            last = a
            break
    marks = [module, connect, answer, window, last]
    if t0 is None or None in marks:
        return None
    return [(x - t0) * 1000 for x in marks]
for name in sys.argv[1:]:
    label, files = name.split("=", 1)
    runs = [r for r in (milestones(f) for f in files.split(",")) if r]
    if not runs:
        print(f"{label:8} no complete trace")
        continue
    cells = [f"{n} {statistics.median(r[i] for r in runs):5.1f}" for i, n in enumerate(names)]
    print(f"{label:8} " + ", ".join(cells) + f" ms ({len(runs)} runs)")
PY
if [ "$steps" -gt 0 ]; then
  echo "steps, under strace (ms from the start):"
  declare -A traces
  for i in $(seq "$steps"); do
    for name in quelo ${other:+other}; do
      dir=$build
      [ "$name" = other ] && dir=$other
      sleep 0.3
      trace="$work/trace-$name-$i"
      "$work/poll" 1.5 strace --seccomp-bpf -f -ttt -o "$trace" \
        -e trace=execve,openat,connect,recvfrom,recvmsg,read,writev,sendmsg,write,memfd_create,shmget \
        env QUELO_DISPLAY=window "$dir/quelo" -i -w10 "$picture" > /dev/null || true
      traces[$name]="${traces[$name]:+${traces[$name]},}$trace"
    done
  done
  python3 "$work/steps.py" "quelo=${traces[quelo]}" ${other:+"other=${traces[other]}"}
fi
