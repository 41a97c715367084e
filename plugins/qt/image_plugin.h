// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt image plug-in for MAG and MKI pictures (imageformats/libqquelo.so),
// built for Qt 5 and for Qt 6 from this one source: a thin shell over the
// picture library.  Every program that reads pictures through QImageReader
// opens them: the keys "mag" and "mki", a file found by its signature
// whatever its name, the size without decoding the pixels, and the text.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QVariant>

#include "picture/picture.h"
#include "plugins/common/picture_bytes.h"

// Reads one picture from a device: an indexed image with the file's palette
// (16 or 256 colours), each row of a 200-line picture twice, as the PC's
// screen showed it; the comment as the text "Comment" and the MAG user name
// as "Author".  A file that ends early gives the rows it holds.  Of the
// device it reads the header first, and of the rest no more than the
// picture can use; a file longer than any picture can use is refused at its
// header.
class QueloImageHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    QVariant option(ImageOption option) const override;
    bool supportsOption(ImageOption option) const override;

    // True when the device's next bytes are a MAG or MKI signature; *format
    // (when given) becomes "mag" or "mki".  Reads nothing off the device.
    static bool canRead(QIODevice* device, QByteArray* format = nullptr);

private:
    // Reads on from the device until the header is in (or, with whole,
    // every byte the picture can use), the device ends or the bytes can
    // hold no picture; the header, or nullptr.
    const picture::Header* read_device(bool whole) const;

    mutable plugin::PictureBytes bytes_;
    mutable bool started_ = false;  // something has been read off the device
    mutable bool ended_ = false;    // the device has no more
    bool image_read_ = false;
};

class QueloImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "quelo.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device,
                            const QByteArray& format = QByteArray()) const override;
};
