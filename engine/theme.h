// The themed backgrounds the wizard's pages are drawn on. They travel in the
// resource package, one per screen class, and are written into the run's
// working folder, where the user interface looks for its images.
#pragma once

namespace zet::engine {

class Installer;

// Writes each "Theme" + screen-class entry of the package as
// "bkgnd_Tarven" + suffix + colour scheme + ".bmp" into the working folder,
// which becomes the images folder; false when one cannot be written.
bool loadThemeBackground(Installer& installer);

}  // namespace zet::engine
