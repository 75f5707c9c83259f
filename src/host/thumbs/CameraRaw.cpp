/*
 * Reads the pictures that cameras embed in their files, through libexiv2. embeddedPreview opens a
 * file by its native name and picks one of its previews by size, while exifThumbnail decodes a
 * bare EXIF block and copies out its JPEG thumbnail. Both set up the library first, add the EXIF
 * orientation, and turn any library or standard exception into nothing.
 */
#include "CameraRaw.h"

#include "NativeName.h"

// libexiv2 0.27's interface still hands out std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <mutex>

namespace {
void prepareLibrary()
{
    // call_once runs the setup a single time, even when several thumbnail threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] {
        // Its XMP parser must be set up before threads use it; its warnings are not ours to print.
        Exiv2::XmpParser::initialize();
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    });
}

int orientationOf(const Exiv2::ExifData& exif)
{
    const auto found = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // A missing or empty tag, or a value outside 1..8 such as 0 or 9, counts as 1, the upright
    // orientation.
    if (found == exif.end() || found->count() == 0)
        return 1;
    const long value = found->toLong();
    return value >= 1 && value <= 8 ? int(value) : 1;
}

QSize statedSize(const Exiv2::ExifData& exif)
{
    const auto width = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension"));
    const auto height = exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension"));
    // Both dimensions must be present, else the size stays invalid so that callers can tell none
    // was stated.
    if (width == exif.end() || height == exif.end() || width->count() == 0 || height->count() == 0)
        return {};
    return QSize(int(width->toLong()), int(height->toLong()));
}
} // namespace

std::optional<EmbeddedPreview> embeddedPreview(const QString& fullName, int pixels)
{
    prepareLibrary();
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(NativeName::encode(fullName).toStdString());
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const Exiv2::PreviewManager previews(*image);
        // Sorted smallest first.
        const Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
        if (list.empty())
            return std::nullopt;
        // Fallback is the last, largest preview. Example: previews 160, 1024 and 1616 wide with
        // pixels 300: the loop stops at 1024; with pixels 2000 it keeps 1616.
        const Exiv2::PreviewProperties* chosen = &list.back();
        for (const Exiv2::PreviewProperties& properties : list) {
            // The longer side counts, so a preview 400 wide and 600 high meets a request for 500.
            if (int(std::max(properties.width_, properties.height_)) >= pixels) {
                chosen = &properties;
                break;
            }
        }
        const Exiv2::PreviewImage preview = previews.getPreviewImage(*chosen);
        EmbeddedPreview out;
        out.data = QByteArray(reinterpret_cast<const char*>(preview.pData()), qsizetype(preview.size()));
        out.orientation = orientationOf(image->exifData());
        if (out.data.isEmpty())
            return std::nullopt;
        return out;
    } catch (const Exiv2::AnyError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
std::optional<EmbeddedPreview> exifThumbnail(const char* tiff, qsizetype size)
{
    prepareLibrary();
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff), uint32_t(size));
        const Exiv2::ExifThumbC thumb(exif);
        // Only a JPEG thumbnail is taken; any other kind of thumbnail, or none at all, gives
        // nothing.
        if (std::string(thumb.mimeType()) != "image/jpeg")
            return std::nullopt;
        const Exiv2::DataBuf data = thumb.copy();
        if (data.pData_ == nullptr || data.size_ <= 0)
            return std::nullopt;
        EmbeddedPreview out;
        out.data = QByteArray(reinterpret_cast<const char*>(data.pData_), qsizetype(data.size_));
        out.orientation = orientationOf(exif);
        out.stated = statedSize(exif);
        return out;
    } catch (const Exiv2::AnyError&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
#pragma GCC diagnostic pop
