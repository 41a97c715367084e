#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Peak memory (maximum resident set, /usr/bin/time -v) of the image programs'
# plug-ins on two hostile files, written here:
#   - big200.mag: 262,400 bytes claiming 16384 x 16384 pixels with the
#     200-line flag (16384 x 32768 shown), flags all zero: the smallest file
#     the picture library takes for that size;
#   - sparse.mag: a 640 x 400 picture at the start of a sparse 2 GiB file.
# Each through gdk-pixbuf-thumbnailer -s 256 (GdkPixbufLoader, the size
# asked for), gdk-pixbuf-pixdata (gdk_pixbuf_new_from_file) and the Qt 5
# and Qt 6 plug-ins (QImageReader, through PyQt), and quelo-thumbnailer
# beside them.  The loaders' cache and the MIME types are the build's, in a
# scratch folder.
# Usage: bench/scripts/plugin-memory.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(dirname "$0")
source_dir=$(realpath "$here/../..")
build=$(realpath "${1:-build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work" <<'PY'
import struct, sys
def mag(path, width, height, line_200, size):
    text = b"MAKI02  QLO " + b" " * 18 + b"\x1a"
    flag_a = ((width + 7) // 8 * height + 7) // 8
    header = struct.pack("<4B4h5I", 0, 0, 0, line_200, 0, 0, width - 1, height - 1,
                         80, 80 + flag_a, 0, 80 + flag_a, 0)
    with open(path, "wb") as f:
        f.write(text + header + bytes(48))
        f.truncate(size)
mag(sys.argv[1] + "/big200.mag", 16384, 16384, 1, 262400)
mag(sys.argv[1] + "/sparse.mag", 640, 400, 0, 2 << 30)
PY

# The system's loaders and the build's, and the MIME types.
loader=$(find "$build/plugins/gdk-pixbuf" -name 'libpixbufloader-quelo.so' | head -1)
moduledir=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
"$query" "$moduledir"/*.so "$loader" >"$work/loaders.cache"
mkdir -p "$work/mime/packages"
cp "$source_dir/desktop/quelo-mime.xml" "$work/mime/packages/quelo.xml"
update-mime-database "$work/mime" 2>/dev/null
export GDK_PIXBUF_MODULE_FILE="$work/loaders.cache"
export XDG_DATA_DIRS="$work:/usr/local/share:/usr/share"

cat >"$work/qt_read.py" <<'PY'
import sys
if sys.argv[1] == "5":
    from PyQt5.QtCore import QCoreApplication
    from PyQt5.QtGui import QImageReader
else:
    from PyQt6.QtCore import QCoreApplication
    from PyQt6.QtGui import QImageReader
app = QCoreApplication(sys.argv)
reader = QImageReader(sys.argv[2])
image = reader.read()
print(image.width(), image.height(), reader.errorString() if image.isNull() else "")
PY

peak() {  # peak resident memory, exit status and the first line of output of a command
  local status=0
  /usr/bin/time -o "$work/time" -v "$@" >"$work/out" 2>&1 || status=$?
  printf '%8.1f MB  status %d  %s\n' "$(awk '/Maximum resident/ {print $6 / 1024}' "$work/time")" \
    "$status" "$(head -1 "$work/out" | cut -c1-70)"
}

for file in big200 sparse; do
  in="$work/$file.mag"
  echo "== $file.mag ($(stat -c %s "$in") bytes, $(du -k "$in" | cut -f1) KB on disk) =="
  rm -f "$work/out.png"
  printf '%-34s' "gdk-pixbuf-thumbnailer -s 256"; peak gdk-pixbuf-thumbnailer -s 256 "$in" "$work/out.png"
  printf '%-34s' "gdk-pixbuf-pixdata"; peak gdk-pixbuf-pixdata "$in" "$work/out.pixdata"
  for qt in 5 6; do
    plugins="$build/plugins/qt/qt$qt"
    [ -d "$plugins" ] || plugins="$build/plugins/qt"  # before the Qt 5 build
    printf '%-34s' "Qt $qt QImageReader (PyQt$qt)"
    if [ -d "$plugins/imageformats" ]; then
      QT_PLUGIN_PATH="$plugins" peak /usr/bin/python3 "$work/qt_read.py" "$qt" "$in"
    else
      echo "no Qt $qt plug-in in $build"
    fi
  done
  printf '%-34s' "quelo-thumbnailer -s 256"; peak "$build/quelo-thumbnailer" -s 256 "$in" "$work/q.png"
done
