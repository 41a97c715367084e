#!/usr/bin/env bash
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
# Usage: bench/scripts/first-picture.sh [BUILD_DIR [OTHER_BUILD_DIR]]   (default: build)
# Installs xvfb, feh, nsxiv, gcc and libx11-dev when they are missing.
set -euo pipefail
here=$(dirname "$0")
"$here/../../scripts/install-deps.sh" xvfb feh nsxiv gcc libx11-dev libxext-dev
build=$(realpath "${1:-build}")
other=${2:+$(realpath "$2")}
picture=$(realpath "$here/../../samples/sunset.mag")
runs=${RUNS:-15}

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
