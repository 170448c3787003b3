#include "tfUiUtils/control_images.h"

#include <string>

#include "os/ui/dialog/resource_module.h"
#include "tfUiUtils/drawing.h"

namespace zet::ui {

const ResourceTriple kCheckBoxImages[kButtonImageCount] = {
    {15710, 15711, 15729}, {15704, 15705, 15726}, {15706, 15707, 15727},
    {15700, 15701, 15724}, {15708, 15709, 15728}, {15702, 15703, 15725},
};
const ResourceTriple kRadioButtonImages[kButtonImageCount] = {
    {15722, 15723, 15735}, {15716, 15717, 15732}, {15718, 15719, 15733},
    {15712, 15713, 15730}, {15720, 15721, 15734}, {15714, 15715, 15731},
};
const ResourceTriple kTreeStateImage = {15752, 15753, 15754};

namespace {

// The toolkit's art is kept by name; focus is shown by a focus rectangle,
// so the focused images are the plain ones.
const char* const kImageArt[kButtonImageCount] = {"off", "on", "off_disabled", "on_disabled", "off", "on"};

// The art's size by the type the id is for; screens of twice the usual dpi
// take the art drawn for them whatever their type: 240x320 and 480x640
// share a type, and art drawn for 96 dpi would stand at half the size of
// the text beside it.
std::string artNameOf(uint32_t id) {
  const char* const sizes[3] = {"_small", "", "_large"};
  auto suffix = [&](int type) { return std::string(isHighDpiScreen() ? "_2x" : sizes[type]); };
  auto find = [&](const ResourceTriple* images, const char* prefix) -> std::string {
    for (int i = 0; i < kButtonImageCount; ++i) {
      const uint32_t ids[3] = {images[i].qvga, images[i].ppc, images[i].ic};
      for (int s = 0; s < 3; ++s) {
        if (ids[s] == id) return std::string(prefix) + kImageArt[i] + suffix(s);
      }
    }
    return std::string();
  };
  std::string name = find(kCheckBoxImages, "chk_");
  if (name.empty()) name = find(kRadioButtonImages, "rad_");
  const uint32_t tree[3] = {kTreeStateImage.qvga, kTreeStateImage.ppc, kTreeStateImage.ic};
  for (int s = 0; s < 3 && name.empty(); ++s) {
    if (tree[s] == id) name = "tree_mixed" + suffix(s);
  }
  return name;
}

}  // namespace

os::HBITMAP loadControlImage(uint32_t id) {
  if (os::HBITMAP bitmap = loadToolkitBitmap(nullptr, int(id))) return bitmap;
  const std::string name = artNameOf(id);
  if (name.empty() || !toolkitModule()) return nullptr;
  return os::loadBitmap(toolkitModule(), name.c_str());
}

}  // namespace zet::ui
