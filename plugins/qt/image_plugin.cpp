// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/qt/image_plugin.h"

#include <QIODevice>
#include <QSize>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <cstring>
#include <new>

namespace {

const char* format_key(picture::Format format) {
    return format == picture::Format::mag ? "mag" : "mki";
}

const uint8_t* bytes_of(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

// An image of the size and format, or a null one when it is refused (Qt 6:
// beyond QImageReader's allocation limit) or memory is short.
QImage allocate(const QSize& size, QImage::Format format) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    QImage image;
    if (!QImageIOHandler::allocateImage(size, format, &image)) return {};
    return image;
#else
    return QImage(size, format);
#endif
}

}  // namespace

bool QueloImageHandler::canRead(QIODevice* device, QByteArray* format) {
    if (device == nullptr) return false;
    QByteArray head = device->peek(8);
    picture::Format found;
    if (!picture::identify(bytes_of(head), static_cast<size_t>(head.size()), &found)) return false;
    if (format != nullptr) *format = format_key(found);
    return true;
}

bool QueloImageHandler::canRead() const {
    if (image_read_) return false;
    QByteArray format;
    if (!started_) {
        if (!canRead(device(), &format)) return false;
    } else if (const picture::Header* header = read_device(false)) {
        format = format_key(header->format);
    } else {
        return false;
    }
    const_cast<QueloImageHandler*>(this)->setFormat(format);
    return true;
}

const picture::Header* QueloImageHandler::read_device(bool whole) const {
    QIODevice* in = device();
    if (!started_) {
        started_ = true;
        if (in != nullptr && !in->isSequential() && in->size() >= in->pos())
            bytes_.expect_length(static_cast<uint64_t>(in->size() - in->pos()));
    }
    char buffer[65536];
    while (!ended_ && bytes_.error().error == picture::Error::none &&
           (whole ? !bytes_.complete() : bytes_.header() == nullptr)) {
        const qint64 n = in != nullptr ? in->read(buffer, sizeof buffer) : 0;
        if (n <= 0) {
            ended_ = true;
            bytes_.end();
        } else {
            bytes_.add(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
        }
    }
    return bytes_.header();
}

bool QueloImageHandler::read(QImage* image) {
    if (image_read_) return false;
    try {
        const picture::Header* header = read_device(true);
        image_read_ = true;
        if (header == nullptr) return false;
        const int width = header->width;
        const int height = picture::display_height(*header, true);
        const int repeat = height / header->height;  // 2 for a 200-line picture, else 1
        // The image first: no picture is decoded for an image Qt refuses.
        QImage result = allocate(QSize(width, height), QImage::Format_Indexed8);
        if (result.isNull()) return false;
        picture::Picture picture;
        if (!bytes_.decode(&picture)) return false;
        QVector<QRgb> colours;
        colours.reserve(static_cast<int>(picture.palette.size()));
        for (const auto& rgb : picture.palette) colours.append(qRgb(rgb[0], rgb[1], rgb[2]));
        result.setColorTable(colours);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y),
                        picture.indices.data() + static_cast<size_t>(y / repeat) * width,
                        static_cast<size_t>(width));
        if (!picture.header.comment_utf8.empty())
            result.setText("Comment", QString::fromStdString(picture.header.comment_utf8));
        if (!picture.header.user_utf8.empty())
            result.setText("Author", QString::fromStdString(picture.header.user_utf8));
        *image = result;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool QueloImageHandler::supportsOption(ImageOption option) const {
    return option == Size || option == ImageFormat || option == Description;
}

QVariant QueloImageHandler::option(ImageOption option) const {
    if (!supportsOption(option)) return {};
    const picture::Header* header = read_device(false);
    if (header == nullptr) return {};
    switch (option) {
        case Size:
            return QSize(header->width, picture::display_height(*header, true));
        case ImageFormat:
            return QImage::Format_Indexed8;
        case Description: {
            // "key: value" pairs apart by an empty line, as QImageReader::text
            // reads them.
            QString description;
            auto add = [&](const char* key, const std::string& value) {
                if (value.empty()) return;
                if (!description.isEmpty()) description += QStringLiteral("\n\n");
                description += QLatin1String(key) + QStringLiteral(": ") +
                               QString::fromStdString(value).simplified();
            };
            add("Comment", header->comment_utf8);
            add("Author", header->user_utf8);
            return description;
        }
        default:
            return {};
    }
}

QImageIOPlugin::Capabilities QueloImagePlugin::capabilities(QIODevice* device,
                                                            const QByteArray& format) const {
    if (format == "mag" || format == "mki") return CanRead;
    if (!format.isEmpty() || device == nullptr || !device->isReadable()) return {};
    return QueloImageHandler::canRead(device) ? CanRead : Capabilities();
}

QImageIOHandler* QueloImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new QueloImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("mag") : format);
    return handler;
}
