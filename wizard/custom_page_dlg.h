// The dialog of a custom page: the page's title, Back and Next, and the
// controls the page's layout gives, made at run time in the content area of
// the template. The controls show and set installer variables; the page's
// scripts decide whether Next and Back move.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "os/cstring.h"
#include "os/ui/types.h"
#include "wizard/custom_page.h"
#include "wizard/wizard_page_dlg.h"

namespace zet::wizard {

// Hidden controls of the templates: the room the page's controls take, and
// a control of kCustomReferenceUnits dialog units across and down whose
// size in pixels gives the size of a layout unit.
constexpr int kCustomContentAreaId = 1122;
constexpr int kCustomReferenceId = 1123;
constexpr int kCustomReferenceUnits = 100;

class CustomPageDlg;

// Makes the page's controls in the dialog and knows them by id and by key.
class CustomPageBuilder {
 public:
  explicit CustomPageBuilder(CustomPageDlg& dialog) : dialog_(dialog) {}
  virtual ~CustomPageBuilder();

  // Destroys the controls of an earlier build and makes those given, in
  // their order, then shows them.
  void build(const std::vector<CustomPageControl>& controls);
  static bool isOwnControlId(int32_t id) { return CustomPage::isOwnControlId(id); }

  // Empty when the builder made no control with the id.
  CString keyOf(int32_t id) const;
  // Null when no control has the key.
  os::HWND control(const CString& key) const;
  const std::vector<os::HWND>& created() const { return created_; }

 private:
  void destroyControls();

  CustomPageDlg& dialog_;
  std::vector<os::HWND> created_;
  std::map<int32_t, CString> keys_;
  std::map<CString, os::HWND> byKey_;
};

class CustomPageDlg : public CWizardPageDlg {
 public:
  CustomPageDlg(engine::Installer& installer, engine::WizardPage* page, os::CWnd* wizard);
  ~CustomPageDlg() override;

  int GetPageKind() override { return kind_; }
  void initPage() override;
  CString title() override;
  bool isBackVisible() override;
  bool onNext() override;
  bool onBack() override;
  bool onBackKey() override;
  bool onExitRequest() override;
  bool allowExit() override;
  void OnScreenChanged() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;

  // Where a record's rectangle (dialog units from the content area's
  // corner) lands in the dialog, in pixels.
  os::RECT toPixels(const ControlRecord& record) const;
  const CustomPageBuilder* builder() const { return builder_.get(); }

 protected:
  void releaseHandler() override { page_ = nullptr; }

 private:
  CustomPage* customPage() const { return dynamic_cast<CustomPage*>(page_); }
  // Measures the content area and the unit, lays the page out and makes
  // its controls.
  void layOut();
  // A command of one of the page's controls; true when it is taken.
  bool onOwnCommand(os::WPARAM wParam, os::LPARAM lParam);
  void browse(const CString& buttonKey);
  // The key of the window when it is one of the page's edits, else empty.
  CString ownEditKey(os::HWND window) const;
  // The text of the page's edit that has the focus goes to its variable,
  // as when the edit loses the focus.
  void keepFocusedEdit();
  // Runs one of the page's scripts (through its handler) and gives its
  // outcome; false when the user left the wizard meanwhile.
  bool runScript(const std::function<bool()>& script);

  int32_t kind_;
  std::shared_ptr<CustomPageBuilder> builder_;
  // The content area in pixels, and pixels per dialog unit across and down.
  os::RECT contentPixels_{};
  double pixelsX_ = 1.0;
  double pixelsY_ = 1.0;
  // While a script runs: whether the user chose to leave the wizard.
  bool scriptRunning_ = false;
  bool leaveAfterScript_ = false;
};

}  // namespace zet::wizard
