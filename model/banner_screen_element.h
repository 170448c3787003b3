// One banner of the wizard's rotating banner strip: an image per screen
// format, each a bitmap or a JPEG file, and the link it opens.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "os/cstring.h"

namespace zet::model {

// The UI toolkit's screen types; the banner formats use the same numbers
// ("PPC", "QVGA", "IC" and "PPC_Wide" in the definition).
enum ScreenType : int32_t {
  kScreenPPC = 0,
  kScreenQVGA = 1,
  kScreenIC = 2,
  kScreenPPCWide = 3,
};
constexpr int kScreenTypeCount = 4;

// "_ppcV", "_qvga", "_pc", "_ppcH"; empty for any other value.
CString bannerScreenSuffix(int32_t format);

class BannerScreenElement : public std::enable_shared_from_this<BannerScreenElement> {
 public:
  virtual ~BannerScreenElement() = default;
  virtual std::shared_ptr<BannerScreenElement> clone() const;

  const CString& sourcePath() const { return sourcePath_; }
  void setSourcePath(const CString& path) { sourcePath_ = path; }
  // The file name without format suffix and extension.
  const CString& baseName() const { return baseName_; }
  void setBaseName(const CString& name) { baseName_ = name; }
  const CString& link() const { return link_; }
  void setLink(const CString& link) { link_ = link; }

  // Formats outside 0..3 are never available.
  bool isFormatAvailable(int32_t format) const;
  void setFormatAvailable(int32_t format, bool available);
  bool isBitmap(int32_t format) const;
  void setBitmap(int32_t format, bool bitmap);
  bool isJpeg(int32_t format) const { return !isBitmap(format); }

  // Base name + suffix (+ ".bmp" or ".jpeg"); empty when the format is not
  // available.
  CString getImageFileName(int32_t format, bool withExtension) const;

 private:
  CString sourcePath_;
  CString baseName_;
  CString link_;
  std::array<bool, kScreenTypeCount> available_{};
  std::array<bool, kScreenTypeCount> bitmap_{};
};

}  // namespace zet::model
