// The handler of a custom page (page kinds 13 to 22): the page the
// definition describes, its scripts, and what its dialog needs without
// windows of its own: the laid-out controls with their ids and values, and
// the operations the dialog calls when the user picks a radio, leaves an
// edit or chooses a folder. In a run without the wizard the page passes;
// in the wizard its next script decides.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/installer.h"
#include "engine/wizard_page.h"
#include "model/custom_page.h"
#include "os/cstring.h"
#include "tfUiUtils/screen_type.h"
#include "wizard/custom_page_layout.h"

namespace zet::wizard {

// The ids of the page's own controls start here.
constexpr int32_t kFirstCustomControlId = 9000;
// The title of the folder dialog behind a browse button (translated when shown).
extern const char kCustomPageBrowseTitle[];

// The page dialog's templates per screen type.
ui::DialogIdRecord customPageDialogIds();

// Where a page lays its controls out: the content rectangle and the pixels
// of one layout unit across and down.
struct CustomPageArea {
  os::RECT content;
  int32_t unitX = 1;
  int32_t unitY = 1;
};
// The content area of the page dialog of a screen type, in dialog units
// (one layout unit each), for callers without the dialog to measure.
CustomPageArea customPageAreaForScreen(uint32_t screenType);

// Runs a page script as custom-action scripts run: "exec" that runs
// succeeds; otherwise "execEx" answers with a number (0 for success) and a
// message. An empty script succeeds. The message of a failure goes to
// `message`.
bool runPageScript(engine::Installer& installer, const CString& script, CString& message);

// Notifications of the page's controls that the page looks at.
constexpr int32_t kNotifyClicked = 0;        // BN_CLICKED
constexpr int32_t kNotifyKillFocus = 0x200;  // EN_KILLFOCUS

// What the dialog does with a command of one of the page's controls.
enum class PageCommand {
  kNotTaken,      // not the page's: default handling
  kTaken,         // handled: not passed on
  kTakenPassOn,   // handled, and still passed to the default handling
  kBrowse,        // open the folder dialog, then call onBrowseResult
};

// One control the dialog creates, in creation order.
struct CustomPageControl {
  int32_t id = 0;
  CString key;
  ControlRecord record;
  // The text it shows: a static's and a button's own, an edit's value.
  CString text;
  // A radio whose variable holds its key.
  bool checked = false;
  // The control starts a new group (WS_GROUP).
  bool startsGroup = false;
};

class CustomPage : public engine::WizardPage {
 public:
  // `page` may be empty: the page then shows nothing and its scripts pass.
  CustomPage(engine::Installer& installer, std::shared_ptr<model::CustomPageRecord> page);

  CString getName() override { return u"Custom page"; }
  // The page dialog's Next: in a silent run the page passes, as every ready
  // page does; with the wizard the next script must succeed.
  bool onNext() override;

  CString title() const;
  const std::shared_ptr<model::CustomPageRecord>& definition() const { return page_; }

  bool runActivationScript();
  bool runNextScript();
  bool runBackScript();

  // What the dialog does when it is activated: runs the activation script
  // (its failure does not stop the page) and lays the page out anew, so
  // that values which scripts or other pages set show. True when the page
  // has controls.
  bool activate(const CustomPageArea& area);
  bool activate(uint32_t screenType) { return activate(customPageAreaForScreen(screenType)); }
  // At the screen type of the device's screen.
  bool activate() { return activate(ui::getScreenType()); }
  // Back of the dialog: the back script must succeed.
  bool confirmBack() { return runBackScript(); }

  bool layout(const os::RECT& content, int32_t unitX, int32_t unitY);
  const CustomPageLayout& layoutModel() const { return layout_; }

  // kControlNone, or an empty text, for a key without a record.
  int32_t recordKind(const CString& key) const;
  CString associatedName(const CString& key) const;

  // The controls of the last layout as the dialog creates them: records in
  // key order, edits and radios only when their variable exists and is
  // persistent, ids from 9000 on in that order.
  std::vector<CustomPageControl> controls() const;
  // The key of a control id of the last layout; empty when none.
  CString keyOfControl(int32_t id) const;
  static bool isOwnControlId(int32_t id) { return id >= kFirstCustomControlId; }

  // The value an edit shows: its variable's for the target platform and
  // the general user; empty without a usable variable.
  CString editValue(const CString& key) const;
  // Whether a radio's variable holds the radio's key.
  bool isRadioChecked(const CString& key) const;

  // The values of the variables the page's edits and radios show, by
  // variable name as the page names it.
  std::map<CString, CString> currentValues() const;

  // Stores the text as the only value of the variable of an edit or a
  // radio whose variable exists and is persistent; false otherwise.
  bool setVariableOfControl(const CString& key, const CString& text);

  // A radio was clicked: its key goes into its variable.
  bool onRadioClicked(const CString& key);
  // An edit lost the focus with this text: the typed text goes into its
  // variable, so that it is not lost when the user moves on.
  bool onEditKillFocus(const CString& key, const CString& text);
  // The folder dialog of a browse button returned a folder: it goes, with
  // '\' separators, into the button's edit (`editKey`, `editText`) and the
  // edit's variable. False when the key is not a browse button.
  bool onBrowseResult(const CString& buttonKey, const CString& folder, CString& editKey, CString& editText);
  // A command of control `id` with its notification, and the control's
  // text for an edit: routes it to the operations above. For kBrowse the
  // button's key goes to `browseKey`.
  PageCommand onCommand(int32_t id, int32_t notification, const CString& controlText, CString& browseKey);
  // The same for the control with the key, which the dialog knows its
  // controls by.
  PageCommand onKeyCommand(const CString& key, int32_t notification, const CString& controlText, CString& browseKey);

 private:
  std::shared_ptr<model::InstallerVariable> usableVariable(const CString& name) const;

  engine::Installer& installer_;
  CustomPageLayout layout_;
  std::shared_ptr<model::CustomPageRecord> page_;
};

}  // namespace zet::wizard
