# SPDX-License-Identifier: GPL-3.0-or-later
# Reads pictures as a Python program of PyQt5 or PyQt6 does, through the
# QImageReader of that Qt, and writes each as a PPM file (Qt's own writer).
# Usage: pyqt_read.py 5|6 OUT_DIR FILE...  Writes OUT_DIR/0.ppm, 1.ppm, ...
# in the files' order; prints "N: error text" for a file it cannot read.
# Exit status 2 when the PyQt asked for is missing.
import sys

try:
    if sys.argv[1] == "5":
        from PyQt5.QtCore import QCoreApplication
        from PyQt5.QtGui import QImage, QImageReader
    else:
        from PyQt6.QtCore import QCoreApplication
        from PyQt6.QtGui import QImage, QImageReader
except ImportError as e:
    print(e)
    sys.exit(2)

app = QCoreApplication(sys.argv[:1])
for n, path in enumerate(sys.argv[3:]):
    reader = QImageReader(path)
    image = reader.read()
    if image.isNull():
        print(f"{n}: {reader.errorString()}")
    elif not image.save(f"{sys.argv[2]}/{n}.ppm", "PPM"):
        print(f"{n}: not written")
