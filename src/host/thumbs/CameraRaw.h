#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The picture a camera embeds in its RAW file (a JPEG beside the sensor data), read with libexiv2.
// The sensor data itself is never decoded: that is slow and needs the camera's colour science.
struct EmbeddedPreview
{
    QByteArray data;     // the embedded image's bytes, as stored (usually a JPEG)
    int orientation = 1; // the RAW's EXIF orientation (1..8), which the embedded image rarely repeats
};

// The smallest embedded preview at least `pixels` wide or high, else the largest there is. Nothing
// when the file cannot be read or embeds none.
std::optional<EmbeddedPreview> embeddedPreview(const QString& fullName, int pixels);
