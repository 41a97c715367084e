#include "plugins/qt/image_plugin.h"

#include <QIODevice>
#include <QList>
#include <QSize>
#include <QString>
#include <cstring>
#include <new>

namespace {

const char* format_key(picture::Format format) {
    return format == picture::Format::mag ? "mag" : "mki";
}

const uint8_t* bytes_of(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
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
    bool readable;
    if (data_read_) {
        picture::Format found;
        readable = picture::identify(bytes_of(data_), static_cast<size_t>(data_.size()), &found);
        if (readable) format = format_key(found);
    } else {
        readable = canRead(device(), &format);
    }
    if (readable) const_cast<QueloImageHandler*>(this)->setFormat(format);
    return readable;
}

bool QueloImageHandler::read_header() const {
    if (!data_read_) {
        data_read_ = true;
        if (device() != nullptr) data_ = device()->readAll();
        header_result_ =
            picture::read_header(bytes_of(data_), static_cast<size_t>(data_.size()), &header_);
    }
    return static_cast<bool>(header_result_);
}

bool QueloImageHandler::read(QImage* image) {
    if (image_read_) return false;
    try {
        if (!read_header()) return false;
        image_read_ = true;
        picture::Picture picture;
        if (!picture::decode(bytes_of(data_), static_cast<size_t>(data_.size()), &picture))
            return false;
        data_ = QByteArray();  // the file image is no longer needed
        const picture::Header& header = picture.header;
        int width = header.width;
        int height = picture::display_height(header, true);
        int repeat = height / header.height;  // 2 for a 200-line picture, else 1
        QImage result;
        if (!QImageIOHandler::allocateImage(QSize(width, height), QImage::Format_Indexed8, &result))
            return false;
        QList<QRgb> colours;
        colours.reserve(static_cast<qsizetype>(picture.palette.size()));
        for (const auto& rgb : picture.palette) colours.append(qRgb(rgb[0], rgb[1], rgb[2]));
        result.setColorTable(colours);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y),
                        picture.indices.data() + static_cast<size_t>(y / repeat) * width,
                        static_cast<size_t>(width));
        if (!header.comment_utf8.empty())
            result.setText("Comment", QString::fromStdString(header.comment_utf8));
        if (!header.user_utf8.empty())
            result.setText("Author", QString::fromStdString(header.user_utf8));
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
    if (!supportsOption(option) || !read_header()) return {};
    switch (option) {
        case Size:
            return QSize(header_.width, picture::display_height(header_, true));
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
            add("Comment", header_.comment_utf8);
            add("Author", header_.user_utf8);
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
