// The toolkit's combo boxes, check and radio buttons and the feature tree on
// one page: demo "controls". The coordinate-system list holds 200 entries,
// to see the open list kept on a small screen:
//   uishot --screen 320x240 --demo controls --script 'key DOWN' --png list.png
#include <map>

#include "os/ui/core/screen.h"
#include "os/ui/classlib/dialog.h"
#include "tfUiUtils/check_button.h"
#include "tfUiUtils/check_tree.h"
#include "tfUiUtils/combo_box.h"
#include "tfUiUtils/drawing.h"
#include "tfUiUtils/theme.h"
#include "tools/uishot/demo_window.h"

namespace {

using namespace zet;
using namespace zet::os;

constexpr UINT kDemoDialogId = 14950;

// Features by item data: 1.. with their availability and preselection.
class DemoFeatures : public ui::FeatureTreeModel {
 public:
  bool isFeatureAvailable(LPARAM feature) const override { return feature != kUnlicensed; }
  bool lacksRequiredRights(LPARAM) const override { return false; }
  int featurePreselection(LPARAM feature) const override { return feature == kCore ? 2 : 0; }
  static constexpr LPARAM kCore = 1;
  static constexpr LPARAM kUnlicensed = 5;
};

class ControlsDemo : public CDialog {
 public:
  ControlsDemo() : CDialog(kDemoDialogId, nullptr, ui::toolkitModule()), tree_(&features_) {}

  bool OnInitDialog() override {
    CDialog::OnInitDialog();
    systems_.SubclassDlgItem(1001, this);
    for (int zone = 1; zone <= 200; ++zone) {
      CString text;
      text.Format(u"UTM zone %d%s", (zone - 1) % 60 + 1, zone <= 60 ? u" North" : zone <= 120 ? u" South" : u" (local)");
      systems_.AddString(text);
    }
    systems_.SetCurSel(31);
    jobs_.SubclassDlgItem(1002, this);
    for (const char16_t* job : {u"Bridge survey", u"North road", u"Quarry 2"}) jobs_.AddString(job);
    jobs_.SetCurSel(0);
    for (int i = 0; i < 5; ++i) buttons_[i].SubclassDlgItem(kButtonIds[i], this);
    buttons_[0].SetCheck(1);
    buttons_[2].SetCheck(1);

    tree_.SubclassDlgItem(1030, this);
    tree_.SendMessage(TVM_SETBKCOLOR, 0, LPARAM(ui::getThemeColor(2)));
    HTREEITEM survey = add(u"Field survey", TVI_ROOT, DemoFeatures::kCore);
    HTREEITEM roads = add(u"Roads", survey, 2);
    HTREEITEM stakeout = add(u"Stakeout", survey, 3);
    HTREEITEM tunnels = add(u"Tunnels", survey, DemoFeatures::kUnlicensed);
    HTREEITEM languages = add(u"Languages", TVI_ROOT, 6);
    HTREEITEM english = add(u"English", languages, 7);
    HTREEITEM german = add(u"Deutsch", languages, 8);
    HTREEITEM french = add(u"Fran\u00e7ais", languages, 9);
    // As the feature page does: every feature gets its state, parents follow.
    for (HTREEITEM item : {roads, english}) tree_.setItemCheck(item, ui::kChecked);
    for (HTREEITEM item : {stakeout, tunnels, german, french}) tree_.setItemCheck(item, ui::kUnchecked);
    tree_.expand(survey, TVE_EXPAND);
    tree_.expand(languages, TVE_EXPAND);
    return true;
  }

  void PostNcDestroy() override { delete this; }

 private:
  HTREEITEM add(const char16_t* text, HTREEITEM parent, LPARAM feature) {
    HTREEITEM item = tree_.insertItem(text, parent);
    tree_.setItemData(item, feature);
    return item;
  }

  static constexpr UINT kButtonIds[5] = {1010, 1011, 1020, 1021, 1022};
  DemoFeatures features_;
  ui::CZetComboBox systems_;
  ui::CZetComboBox jobs_;
  ui::CZetCheckRadioButton buttons_[5];
  ui::CFeatureTreeCtrl tree_;
};

HWND makeControlsDemo() {
  auto* dialog = new ControlsDemo();
  if (!dialog->Create(kDemoDialogId)) {
    delete dialog;
    return 0;
  }
  // The page fills the screen, as the wizard's pages do.
  const SIZE screen = screenSize();
  dialog->MoveWindow(0, 0, screen.cx, screen.cy);
  dialog->ShowWindow(SW_SHOW);
  return dialog->m_hWnd;
}

const DemoRegistrar registrar("controls", &makeControlsDemo);

}  // namespace
