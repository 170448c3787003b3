/*
 * Backs a wizard page described by data: it runs the page's scripts, turns laid-out records into a
 * list of controls, and moves values between those controls and the installer's variables. No
 * windows are touched here; the dialog calls layout first, builds its windows from controls(),
 * then reports clicks and focus changes by control key. The page keeps no values of its own: reads
 * and writes go straight to the variables in the installer's definition, which scripts can share.
 * Lookups by key work on the layout's records, so they describe the last layout.
 */
#include "wizard/custom_page.h"

#include <utility>

#include "core/log.h"
#include "core/format_text.h"
#include "os/wide_text.h"
#include "scripting/installer_script.h"

namespace zet::wizard {
namespace {

// Values a page stores hold for every platform and the general user.
constexpr int32_t kValuePlatform = model::kPlatformAll;
constexpr int32_t kValueUser = model::kUserGeneral;

}  // namespace

const char kCustomPageBrowseTitle[] = "Select a folder";

ui::DialogIdRecord customPageDialogIds() { return ui::makeDialogIdRecord(177, 178, 179, 176); }

// Screen types without a case of their own get the tall default. The units keep their default of
// 1, so one layout unit is one dialog unit.
CustomPageArea customPageAreaForScreen(uint32_t screenType) {
  // As the page dialog's templates place their content area: portrait
  // screens keep a tall, narrow page; landscape ones a wide, low one.
  CustomPageArea area;
  switch (screenType) {
    case ui::kScreenQvga:
    case ui::kScreenPpcWide:
      area.content = os::RECT{0, 0, 171, 84};
      break;
    case ui::kScreenIc:
      area.content = os::RECT{0, 0, 299, 110};
      break;
    default:
      area.content = os::RECT{0, 0, 125, 124};
      break;
  }
  return area;
}

// Tries "exec" first and calls "execEx" on the same script host only when that call fails. Results
// of "5" and "Disk full" from "execEx" return false with "Disk full" in `message`; a first result
// of "0" returns true and leaves `message` empty.
bool runPageScript(engine::Installer& installer, const CString& script, CString& message) {
  message.Empty();
  if (script.IsEmpty()) return true;
  scripting::InstallerScript host(installer);
  // A script stopped by its limits or a cancel says why.
  if (!host.loadScript(script)) {
    message = host.wasStopped() ? u"Script stopped: " + host.message() : CString(u"Script not loaded");
    return false;
  }
  if (host.callFunction(u"exec", 0, nullptr, 0, nullptr)) return true;
  CString results[2];
  if (!host.callFunction(u"execEx", 0, nullptr, 2, results)) {
    message = host.wasStopped() ? u"Script stopped: " + host.message() : CString(u"Script not executed");
    return false;
  }
  if (os::parseLong(results[0].c_str()) == 0) return true;
  message = results[1];
  return false;
}

// The layout is declared before the page pointer and so is initialised first, while `page` still
// holds the record. Swapping the two members would hand the layout a pointer that had already been
// moved from.
CustomPage::CustomPage(engine::Installer& installer, std::shared_ptr<model::CustomPageRecord> page)
    : installer_(installer), layout_(installer, page), page_(std::move(page)) {}

CString CustomPage::title() const { return page_ ? page_->title() : CString(); }

namespace {

// The message of a failed page script is not shown; the application log
// keeps it for whoever looks into a page that will not move on.
bool runLogged(engine::Installer& installer, const std::shared_ptr<model::CustomPageRecord>& page,
               const CString& script, const char16_t* which) {
  CString message;
  if (runPageScript(installer, script, message)) return true;
  core::logWide(u"The %s script of custom page %s failed: %s", which, page->name(), message);
  return false;
}

}  // namespace

bool CustomPage::runActivationScript() {
  return !page_ || runLogged(installer_, page_, page_->activationScript(), u"activation");
}

bool CustomPage::runNextScript() { return !page_ || runLogged(installer_, page_, page_->nextScript(), u"next"); }

bool CustomPage::runBackScript() { return !page_ || runLogged(installer_, page_, page_->backScript(), u"back"); }

// A silent run leaves the next script out altogether and takes the base class's answer.
bool CustomPage::onNext() {
  if (installer_.options().silent) return WizardPage::onNext();
  return runNextScript();
}

// The script's result is dropped on purpose, and the layout follows it because it has to see what
// the script set. CustomPageDlg does not come through here: its initPage runs the script itself
// and lays out with the area it measures.
bool CustomPage::activate(const CustomPageArea& area) {
  runActivationScript();
  return layout(area.content, area.unitX, area.unitY);
}

bool CustomPage::layout(const os::RECT& content, int32_t unitX, int32_t unitY) {
  return layout_.layout(content, unitX, unitY);
}

int32_t CustomPage::recordKind(const CString& key) const {
  const ControlRecord* record = layout_.find(key);
  return record ? record->kind : kControlNone;
}

CString CustomPage::associatedName(const CString& key) const {
  const ControlRecord* record = layout_.find(key);
  return record ? record->associatedName : CString();
}

// Looks the variable up anew on each call, so a control can become usable, or stop being so,
// between two calls. Callers must handle null.
std::shared_ptr<model::InstallerVariable> CustomPage::usableVariable(const CString& name) const {
  if (name.IsEmpty()) return nullptr;
  auto variable = installer_.definition().find(name);
  return variable && variable->isPersistent() ? variable : nullptr;
}

// Ids count the controls kept, not the records: if the second of three records is an edit without
// a usable variable, the others get 9000 and 9001. The same control can therefore have another id
// in a later call.
std::vector<CustomPageControl> CustomPage::controls() const {
  std::vector<CustomPageControl> controls;
  const ControlRecord* previous = nullptr;
  const ControlRecord* previousRadio = nullptr;
  for (const auto& [key, record] : layout_.records()) {
    const bool bound = record.kind == kControlEdit || record.kind == kControlRadio;
    if (bound && !usableVariable(record.associatedName)) continue;
    CustomPageControl control;
    control.id = kFirstCustomControlId + static_cast<int32_t>(controls.size());
    control.key = key;
    control.record = record;
    control.text = record.kind == kControlEdit ? editValue(key) : record.text;
    control.checked = record.kind == kControlRadio && isRadioChecked(key);
    // Radios of one variable form a group; the control after a radio ends it.
    if (record.kind == kControlRadio) {
      // Names are compared without regard to case: for radios in a row on DIR, dir and LANG, the
      // first and third start groups and the second joins the first.
      control.startsGroup =
          !previousRadio || core::compareNoCase(record.associatedName, previousRadio->associatedName) != 0;
      previousRadio = &record;
    } else {
      control.startsGroup = previous && previous->kind == kControlRadio;
    }
    controls.push_back(std::move(control));
    previous = &record;
  }
  return controls;
}

// Rebuilds the whole list to find one id, so the answer fits only while the same variables are
// usable as when the windows were made. The dialog avoids this by keeping its own id-to-key map
// and calling onKeyCommand.
CString CustomPage::keyOfControl(int32_t id) const {
  if (!isOwnControlId(id)) return CString();
  for (const CustomPageControl& control : controls()) {
    if (control.id == id) return control.key;
  }
  return CString();
}

CString CustomPage::editValue(const CString& key) const {
  if (recordKind(key) != kControlEdit) return CString();
  const auto variable = usableVariable(associatedName(key));
  return variable ? variable->valueFor(installer_.getTargetPlatform(), kValueUser) : CString();
}

// Radios of one variable exclude each other through the stored key: once R2 is stored, R1 no
// longer matches.
bool CustomPage::isRadioChecked(const CString& key) const {
  if (recordKind(key) != kControlRadio) return false;
  const auto variable = usableVariable(associatedName(key));
  return variable && variable->valueFor(installer_.getTargetPlatform(), kValueUser) == key;
}

// Radios that share a variable name fill a single entry.
std::map<CString, CString> CustomPage::currentValues() const {
  std::map<CString, CString> values;
  for (const auto& entry : layout_.records()) {
    const ControlRecord& record = entry.second;
    if (record.kind != kControlEdit && record.kind != kControlRadio) continue;
    if (const auto variable = usableVariable(record.associatedName)) {
      values[record.associatedName] = variable->valueFor(installer_.getTargetPlatform(), kValueUser);
    }
  }
  return values;
}

bool CustomPage::setVariableOfControl(const CString& key, const CString& text) {
  const int32_t kind = recordKind(key);
  if (kind != kControlEdit && kind != kControlRadio) return false;
  const auto variable = usableVariable(associatedName(key));
  if (!variable) return false;
  // Clearing must come first: it drops values held for other platforms or users, and done
  // afterwards it would wipe the new one.
  variable->clearValues();
  variable->setValue(kValuePlatform, kValueUser, text);
  return true;
}

bool CustomPage::onRadioClicked(const CString& key) {
  return recordKind(key) == kControlRadio && setVariableOfControl(key, key);
}

bool CustomPage::onEditKillFocus(const CString& key, const CString& text) {
  return recordKind(key) == kControlEdit && setVariableOfControl(key, text);
}

// A button's associated name is the key of an edit, not a variable. With button B1 tied to edit
// E1, and E1 to variable DIR, the folder "/Card/App" is stored in DIR as "\Card\App". The outputs
// are filled even when storing fails for want of a usable variable.
bool CustomPage::onBrowseResult(const CString& buttonKey, const CString& folder, CString& editKey,
                                CString& editText) {
  if (recordKind(buttonKey) != kControlBrowse) return false;
  editKey = associatedName(buttonKey);
  editText = folder;
  editText.Replace(u'/', u'\\');
  return setVariableOfControl(editKey, editText);
}

PageCommand CustomPage::onCommand(int32_t id, int32_t notification, const CString& controlText,
                                  CString& browseKey) {
  // Other notifications are turned away before the key lookup, which would build the full control
  // list.
  if (notification != kNotifyClicked && notification != kNotifyKillFocus) return PageCommand::kNotTaken;
  return onKeyCommand(keyOfControl(id), notification, controlText, browseKey);
}

// The answer depends on the kind and notification alone; whether the value could be stored does
// not change it.
PageCommand CustomPage::onKeyCommand(const CString& key, int32_t notification, const CString& controlText,
                                     CString& browseKey) {
  if (key.IsEmpty()) return PageCommand::kNotTaken;
  const int32_t kind = recordKind(key);
  if (notification == kNotifyClicked && kind == kControlBrowse) {
    browseKey = key;
    return PageCommand::kBrowse;
  }
  if (notification == kNotifyClicked && kind == kControlRadio) {
    onRadioClicked(key);
    return PageCommand::kTakenPassOn;
  }
  if (notification == kNotifyKillFocus && kind == kControlEdit) {
    onEditKillFocus(key, controlText);
    return PageCommand::kTaken;
  }
  return PageCommand::kNotTaken;
}

}  // namespace zet::wizard
