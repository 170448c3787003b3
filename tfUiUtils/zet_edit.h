// The toolkit's edit field: a frame that shows whether its text is valid, a
// validator that may normalise the text, a context menu, a paste that drops
// line breaks, and an eye button that shows or hides a password.
#pragma once

#include <cstdint>
#include <memory>

#include "os/cstring.h"
#include "os/ui/classlib/controls.h"
#include "tfUiUtils/popup_menu.h"
#include "tfUiUtils/zet_button.h"

namespace zet::ui {

using os::CEdit;

// Validity states of an edit.
enum EditValidity : int {
  kEditInvalid = 0,
  kEditValid = 1,
  kEditHighlighted = 2,  // 2..4 draw the highlighted frame
  kEditHighlighted3 = 3,
  kEditHighlighted4 = 4,
};

constexpr UINT kMsgEditFocus = 41890;       // to the parent: wParam 1 got / 0 lost, lParam the edit
constexpr UINT kMsgAutoComplete = 41908;    // auto-completion requests
constexpr UINT kMsgAutoComplete2 = 41909;
constexpr int kPasswordEyeId = 5084;

// Decides whether an edit's text is valid and gives its normalised form.
class EditValidator {
 public:
  virtual ~EditValidator() = default;
  // The validity state of `text`; `normalised` is the text the edit keeps.
  virtual int validate(const CString& text, CString& normalised) = 0;
};

// Takes every text as it is: an edit of free text (a name, a path) with it
// never shows its frame in the error state.
EditValidator& anyTextValidator();

// What an edit hands the auto-completion messages to (the combo box's
// companion edits give it).
class EditAutoCompletion {
 public:
  virtual ~EditAutoCompletion() = default;
  // 41908 comes with the point split from lParam (high word first).
  virtual LRESULT onAutoCompleteRequest(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};

class CZetEdit : public CEdit {
  DECLARE_DYNAMIC(CZetEdit)

 public:
  CZetEdit();
  ~CZetEdit() override;

  // Not owned; null removes it.
  void setValidator(EditValidator* validator);
  EditValidator* getValidator() const { return validator_; }
  void setAutoCompletion(EditAutoCompletion* completion) { completion_ = completion; }
  EditAutoCompletion* autoCompletion() const { return completion_; }
  void setValidity(int state);
  int getValidity() const { return validity_; }
  CString getText() const;
  CString getTrimmedText() const;
  // Validates the trimmed text and sets the state.
  void refreshValidity();
  // Sends 41908 with the mode and 0x7000F to the dialog's control.
  static void startAutoComplete(CWnd* dialog, int controlId, int mode);

  // The eye of a password edit (null for other edits).
  CZetButton* passwordEye() const { return eye_.get(); }
  bool isPasswordShown() const { return passwordShown_; }
  // The character a shown password is masked with again ('*' until an
  // edit reports another).
  static char16_t rememberedPasswordChar();

  bool Create(os::DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void PreSubclassWindow() override;

 protected:
  DECLARE_MESSAGE_MAP()

  LRESULT OnPaintMessage(WPARAM, LPARAM);
  LRESULT OnSetTextMessage(WPARAM, LPARAM);
  LRESULT OnPasteMessage(WPARAM, LPARAM);
  LRESULT OnEnableMessage(WPARAM, LPARAM);
  LRESULT OnAutoComplete(WPARAM, LPARAM);
  LRESULT OnAutoComplete2(WPARAM, LPARAM);
  LRESULT OnCharMessage(WPARAM, LPARAM);
  LRESULT OnGeometryMessage(WPARAM, LPARAM);
  LRESULT OnSetFocusMessage(WPARAM, LPARAM);
  LRESULT OnKillFocusMessage(WPARAM, LPARAM);
  LRESULT OnLButtonDownMessage(WPARAM, LPARAM);
  LRESULT OnContextMenuMessage(WPARAM, LPARAM);
  void OnEyePressed();
  bool OnChangeReflected();

 private:
  void drawFrame();
  void placeEye();
  void updateEyeBitmap();
  // Validates `text`: the state, and the normalised text.
  int validateText(const CString& text, CString* normalised) const;

  EditValidator* validator_ = nullptr;
  EditAutoCompletion* completion_ = nullptr;
  int validity_ = kEditValid;
  std::unique_ptr<CZetButton> eye_;
  int eyeWidth_ = 0;
  bool passwordShown_ = false;
  bool changed_ = false;
  bool changedSeen_ = false;
};

// The read-only fields of the pages: the default painting, then the normal frame.
class CZetReadOnlyEdit : public CEdit {
  DECLARE_DYNAMIC(CZetReadOnlyEdit)

 protected:
  DECLARE_MESSAGE_MAP()
  LRESULT OnPaintMessage(WPARAM, LPARAM);
};

// Auto-deleting form, for the controls the dialog base wraps.
class CZetAutoEdit : public CZetEdit {
 public:
  void PostNcDestroy() override { delete this; }
};

// Commands of the edit's context menu, the device's own numbers.
constexpr UINT kEditCmdCut = 16;
constexpr UINT kEditCmdCopy = 15;
constexpr UINT kEditCmdPaste = 26;
constexpr UINT kEditCmdDelete = 17;
constexpr UINT kEditCmdSelectAll = 31;

// The context menu for the edit's state: Cut, Copy, Paste, Delete, a
// separator and Select All, each disabled when it cannot apply.
bool buildEditContextMenu(HWND edit, CZetPopupMenu* menu);

// The paste clean-up: the clipboard's text with every CR and LF removed,
// put back on the clipboard. False when the clipboard cannot be opened or
// holds no text.
bool cleanClipboardLineBreaks(HWND owner);

}  // namespace zet::ui
