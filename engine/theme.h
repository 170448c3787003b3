// The look of the wizard that travels in the resource package: the themed
// backgrounds, one per screen class, written into the run's working folder,
// where the user interface looks for its images; the welcome and definition
// banners of each screen format; and the theme and language an installed
// program's configuration names.
#pragma once

#include "os/cstring.h"

namespace zet::engine {

class Installer;

// The configuration an installation leaves in its folder.
constexpr char16_t kConfigFileName[] = u"_config.xml";
// Banner entries of other resolutions than this are left to larger screens.
constexpr int32_t kBannerResolution = 100;

// Writes each "Theme" + screen-class entry of the package as
// "bkgnd_Tarven" + suffix + colour scheme + ".bmp" into the working folder,
// which becomes the images folder; false when one cannot be written.
bool loadThemeBackground(Installer& installer);

// Numbers the definition's banners of each screen format, records those
// the package holds and writes their images into the working folder.
bool loadBanners(Installer& installer);

// Writes the banner of the key as `fileName` into the working folder; false
// (and `path` empty) when the package has no such banner.
bool extractBanner(Installer& installer, const CString& key, const CString& fileName, CString& path);

}  // namespace zet::engine
