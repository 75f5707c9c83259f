#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

// The picture a camera embeds in its RAW file (a JPEG beside the sensor data), read with libexiv2.
// The sensor data itself is never decoded: that is slow and needs the camera's colour science.
struct EmbeddedPreview
{
    QByteArray data;     // the embedded image's bytes, as stored (usually a JPEG)
    int orientation = 1; // the RAW's EXIF orientation (1..8), which the embedded image rarely repeats
    QSize stated; // the photo's size as its EXIF states it (PixelXDimension x PixelYDimension), if it does
};

// The smallest embedded preview at least `pixels` wide or high, else the largest there is. Nothing
// when the file cannot be read or embeds none.
std::optional<EmbeddedPreview> embeddedPreview(const QString& fullName, int pixels);

// The thumbnail a camera keeps in a JPEG's EXIF block (IFD1, itself a JPEG), with the photo's
// orientation and stated size. `tiff`: the APP1 block's bytes after "Exif\0\0". Nothing when it
// holds no JPEG thumbnail or cannot be read.
std::optional<EmbeddedPreview> exifThumbnail(const char* tiff, qsizetype size);
