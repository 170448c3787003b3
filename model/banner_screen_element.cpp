/*
 * Composes a banner's image file name for one screen format from the base name, a suffix per
 * format and an extension that follows the bitmap flag. All lookups by format share one range
 * check, so a number outside 0 to 3 reads as unavailable and its setters do nothing.
 */
#include "model/banner_screen_element.h"

namespace zet::model {
namespace {

bool isScreenType(int32_t format) { return format >= 0 && format < kScreenTypeCount; }

}  // namespace

CString bannerScreenSuffix(int32_t format) {
  // Indexed by ScreenType, so the order must follow its values.
  static constexpr const char16_t* kSuffixes[kScreenTypeCount] = {u"_ppcV", u"_qvga", u"_pc", u"_ppcH"};
  return isScreenType(format) ? CString(kSuffixes[format]) : CString();
}

std::shared_ptr<BannerScreenElement> BannerScreenElement::clone() const {
  auto copy = std::make_shared<BannerScreenElement>();
  copy->sourcePath_ = sourcePath_;
  copy->baseName_ = baseName_;
  copy->link_ = link_;
  copy->available_ = available_;
  copy->bitmap_ = bitmap_;
  return copy;
}

bool BannerScreenElement::isFormatAvailable(int32_t format) const {
  return isScreenType(format) && available_[static_cast<std::size_t>(format)];
}

void BannerScreenElement::setFormatAvailable(int32_t format, bool available) {
  if (isScreenType(format)) available_[static_cast<std::size_t>(format)] = available;
}

bool BannerScreenElement::isBitmap(int32_t format) const {
  return isScreenType(format) && bitmap_[static_cast<std::size_t>(format)];
}

void BannerScreenElement::setBitmap(int32_t format, bool bitmap) {
  if (isScreenType(format)) bitmap_[static_cast<std::size_t>(format)] = bitmap;
}

// Base name "ad" with format 1 available and not a bitmap gives "ad_qvga.jpeg", or "ad_qvga"
// without the extension.
CString BannerScreenElement::getImageFileName(int32_t format, bool withExtension) const {
  if (!isFormatAvailable(format)) return CString();
  CString name = baseName_ + bannerScreenSuffix(format);
  if (withExtension) name += isBitmap(format) ? u".bmp" : u".jpeg";
  return name;
}

}  // namespace zet::model
