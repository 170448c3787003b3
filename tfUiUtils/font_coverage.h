// Whether the font selected into a device context can draw a text: answered
// from the font's own TrueType character map, then from the fonts the
// platform links to that face (the ones the system would fall back to).
// Used before a text in a script the device may lack is shown.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"
#include "os/ui/gdi/gdi_types.h"

namespace zet::platform {
class PlatformServices;
}  // namespace zet::platform

namespace zet::ui {

// Where the font links of the local-machine registry are kept, one
// multi-string value per face: "file,face" entries.
inline constexpr const char16_t* kFontLinkKey = u"SOFTWARE\\Microsoft\\FontLink\\SystemLink";

// The Unicode format-4 subtable of the selected font's "cmap" table: with no
// buffer (or one too small) only the size it needs; with a buffer of that
// size the whole subtable, every word in host order. False, with size 0,
// when the font has no such subtable or its table cannot be read whole.
bool readUnicodeCmap(os::HDC dc, void* buffer, uint32_t bufferSize, uint32_t& size);

// True when the font selected into the DC has a glyph for every UTF-16 unit
// of the text; an empty text is covered.
bool fontHasGlyphs(os::HDC dc, const CString& text);

// Fills the process-wide font-link list with the faces linked to the font's
// face. Registry failures leave it empty.
void loadFontLinks(platform::PlatformServices& services, os::HFONT font);

// The DC's font, or else the first of its linked faces, covers the text. The
// link list is read once per process, for the first font that needed it.
bool fontCoversText(platform::PlatformServices& services, os::HDC dc, const CString& text);

// The faces of the font-link list, in registry order.
const std::vector<CString>& fontLinks();
// Forgets the list, so the next check reads the registry again (a new run).
void clearFontLinks();

// Where the font tables come from: the screen's own fonts by default. A test
// gives fonts of its own making, which the screen's pinned font set refuses.
using FontDataReader = os::DWORD (*)(os::HDC dc, os::DWORD table, os::DWORD offset, void* buffer, os::DWORD size);
// Installs a reader (null restores the screen's) and returns the previous one.
FontDataReader setFontDataReader(FontDataReader reader);

}  // namespace zet::ui
