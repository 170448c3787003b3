// CDlgBase: the dialog every wizard page and toolkit dialog derives from.
// It adds, to the class library's dialog: a soft-key bar across the top in
// place of a title bar, filled at initialisation by a few flags; hardware
// key hooks; a template per screen type and a relayout when the type
// changes; full-screen presentation; a count of open child dialogs that
// defers closing; the process-wide dialog stack; a shared window handle for
// other threads; a log line per dialog; and a window procedure guarded so
// that a fault in a handler reaches the crash handler.
//
// CTimerDlg is a full-screen variant without keys.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "os/cstring.h"
#include "os/ui/classlib/dialog.h"
#include "os/ui/classlib/menu.h"
#include "tfUiUtils/crash_guard.h"
#include "tfUiUtils/screen_type.h"
#include "tfUiUtils/window_handle.h"
// kMsgDialogIdQuery (41863) and kMsgEditFocus (41890) are the controls'.
#include "tfUiUtils/zet_button.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui {

class CSoftKeyBar;
class SkinPainter;

// Private messages and commands of the dialogs.
constexpr os::UINT kMsgRegisterChild = 41923;     // wParam: the parent's window, lParam 1 register / 0 unregister
constexpr os::UINT kCmdBack = 41829;
constexpr os::UINT kCmdNext = 41830;
constexpr os::UINT kCmdSoftKeyBMenu = 41831;
constexpr os::UINT kMsgScreenCheck = 41832;
constexpr os::UINT kMsgLayoutChanged = 41833;
constexpr os::UINT kMsgPageKindQuery = 41864;
constexpr os::UINT kMsgTimerDlgActivated = 41867;
constexpr os::UINT kMsgIgnored41914 = 41914;
constexpr os::UINT kMsgKeyboardClosed = 41782;
constexpr os::UINT kMsgOpenKeyboardFor = 41784;
constexpr os::UINT kCmdMenuKey = 36069;
constexpr os::UINT kCmdHelp = 50000;
constexpr os::UINT kCmdSoftKey = 50078;
// WM_SETTINGCHANGE's wParam when the screen changed.
constexpr os::WPARAM kSettingChangeScreen = 0x3002;
// The deferred-initialisation timer, period 0.
constexpr uintptr_t kDeferredInitTimer = 7777777;

// Close reasons.
constexpr int kCloseCancelled = 1;
constexpr int kCloseAccepted = 4;
// Pending closes while children are open.
enum PendingClose { kPendingNone = 0, kPendingOk = 1, kPendingCancel = 2 };

// Where the guarded window procedure says a fault happened.
constexpr const char* kGuardSource = "DlgBase";
constexpr int kGuardLine = 1318;

// The bitmap triples of the soft keys, {type 1, types 0 and 3, type 2}.
constexpr ResourceTriple kOkKeyBitmaps{11006, 13007, 11007};
constexpr ResourceTriple kNextKeyBitmaps{11012, 13012, 11013};
constexpr ResourceTriple kCancelRightKeyBitmaps{11002, 13003, 11003};
constexpr ResourceTriple kBackKeyBitmaps{11010, 13011, 11011};
constexpr ResourceTriple kCancelKeyBitmaps{11004, 13005, 11005};
constexpr ResourceTriple kCommandKeyBitmaps{13742, 13743, 13744};

class CDlgBase : public os::CDialog {
  DECLARE_DYNAMIC(CDlgBase)

 public:
  // `record` gives the template per screen type. With a parent that has a
  // window, the dialog registers with it as an open child (41923).
  CDlgBase(const DialogIdRecord& record, os::CWnd* parent = nullptr, bool counting = true);
  ~CDlgBase() override;

  // --- flags, before initialisation ------------------------------------
  void setOkSoftKey();
  void setCancelOnRightKey();
  void disableCancelSoftKey();
  void disableBackSoftKey();
  void disableMenuSoftKey();
  void hideTitleOnSoftKeyBar();
  void setFullScreen(bool fullScreen);
  void excludeFromDialogStack();
  // The template's controls spread over the whole screen and start below
  // the soft-key bar (fitTemplateBelowBar), for dialogs that cover the
  // screen with one template for screens of different densities.
  void setFitTemplateBelowBar(bool on) { fitBelowBar_ = on; }
  // A list view's column widths as the last relayout set them, and their
  // parts of the list's width.
  struct ColumnShares {
    os::HWND list = 0;
    std::vector<double> shares;
    std::vector<int> widths;
  };

  // A relayout puts the controls at the template's own pixels, unscaled,
  // for a dialog that fits them to the place it is given itself.
  void setRelayoutUnscaled() { relayoutScales_ = false; }
  void setPosition(int position) { position_ = position; }
  void setBackForced(bool forced) { backForced_ = forced; }
  void setEmbedded(bool embedded) { embedded_ = embedded; }
  void setNextNotifiesOwner(bool notifies) { nextNotifies_ = notifies; }
  void setTapTracking(bool on) { tapTracking_ = on; }
  void setSecondOkKey(bool on) { secondOkKey_ = on; }
  // Next on the right soft key (OK's place), for pages of a sequence.
  void setNextSoftKey(bool on) { nextKey_ = on; }

  // --- the menu of soft key 'A' -------------------------------------------
  // Position of the Help item (a separator is ensured before it, and the
  // position just before that separator is given); -1 without Help.
  int menuInsertPosition();
  bool addMenuItem(const CString& text, os::UINT command);
  bool addMenuSeparator();
  bool removeMenuItem(os::UINT command);
  bool checkMenuItem(os::UINT command, bool checked);
  int findMenuItem(os::UINT command);
  void addHelpMenuItem();
  // Soft keys beyond those of the flags.
  int addSoftKey(char letter, os::UINT command, uint32_t bitmapId, bool flag);
  int addMenuKey(os::UINT command, bool flag);
  int addCommandKey(char letter);

  // The title, also on the bar when it shows the title.
  void SetWindowText(const char16_t* text);

  // --- control shortcuts ------------------------------------------------
  os::CWnd* getItem(int id);
  bool setItemText(int id, const CString& text);
  bool setItemTextQuiet(int id, const CString& text);
  bool setItemText(int id, const std::string& utf8);
  int getItemText(int id, char16_t* buffer, int size);
  CString getItemText(int id);
  bool enableItem(int id, bool on);
  bool showItem(int id, bool show);
  bool isItemChecked(int id);
  bool focusItem(int id);
  // For every non-zero id: 0 enable, 1 disable, 2 hide, 3 enable and show;
  // whether the last id was handled.
  bool setItemsState(const int* ids, int count, int state);
  bool hideItems(const int* ids, int count);

  // The push button of this dialog (not of a dialog inside it) that has
  // the keyboard focus and can be pressed; 0 when the focus is elsewhere.
  os::HWND focusedPushButton() const;
  // Posts the click of that button, as Enter does; false when there is none.
  bool pressFocusedPushButton();

  // A message box owned by this dialog; the button chosen.
  int dialogMessageBox(const CString& text, const CString& caption, uint32_t flags);
  // Makes the dialog's resource module the current one.
  void useResourcesOf() const;
  static void useResourcesOf(const CDlgBase& dialog) { dialog.useResourcesOf(); }
  const WindowHandlePtr& windowHandle() const { return windowHandle_; }

  // --- state, for the toolkit and tests ---------------------------------
  CSoftKeyBar& softKeyBar() { return *softKeyBar_; }
  const DialogIdRecord& dialogIdRecord() const { return record_; }
  uint32_t currentDialogId() const { return dialogIdForScreen(record_); }
  int closeReason() const { return closeReason_; }
  int openChildCount() const { return openChildren_; }
  int pendingClose() const { return pendingClose_; }
  int nestingDepth() const { return nestingDepth_; }
  int position() const { return position_; }
  bool isEmbeddedDialog() const { return embedded_; }
  bool fullScreen() const { return fullScreen_; }
  uint32_t lastScreenType() const { return screenType_; }
  os::HWND lastFocusedEdit() const { return lastFocusedEdit_; }
  os::HINSTANCE resourceInstance() const { return resourceInstance_; }
  int relayoutCount() const { return relayoutCount_; }

  // --- the class library's operations -----------------------------------
  intptr_t DoModal() override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool PreTranslateMessage(os::MSG* msg) override;
  os::LRESULT WindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam) override;
  bool OnCommand(os::WPARAM wParam, os::LPARAM lParam) override;

  // --- hooks, in the order of the table of the dialog base -------------
  virtual void RemoveMenuItemsFrom(int first, int keep);
  virtual void UpdateKeyboardKey();
  virtual int OnHelpKey() { return 0; }
  virtual int OnEnterKey();
  virtual int OnEscapeKey() { return 0; }
  virtual int OnUpKey() { return 0; }
  virtual int OnDownKey() { return 0; }
  virtual int OnLeftKey() { return 0; }
  virtual int OnRightKey() { return 0; }
  virtual int OnSpareKeyHook1() { return 0; }
  virtual int OnSpareKeyHook2() { return 0; }
  virtual int OnUpKeyUp() { return 0; }
  virtual int OnDownKeyUp() { return 0; }
  virtual int OnLeftKeyUp() { return 0; }
  virtual int OnRightKeyUp() { return 0; }
  virtual int OnCtrlUpKey();
  virtual int OnCtrlDownKey();
  virtual int OnCtrlPlusKeyUp() { return 0; }
  virtual int OnCtrlMinusKeyUp() { return 0; }
  virtual int OnF2Key() { return 0; }
  virtual void OnScreenChanged();
  virtual void OnLayoutChanged(os::WPARAM, os::LPARAM) {}
  virtual void OnDeferredInit() {}
  virtual void OnSoftKeyCommand(os::WPARAM, os::UINT) {}
  virtual int OnSpareHook25() { return 1; }
  virtual bool IsEmbedded();
  virtual bool UsesWholeScreen() { return true; }
  virtual os::SIZE GetRequiredSize();
  virtual void ShowMenuKeyMenu();
  virtual void GoBack();
  virtual void OnBuildMenu() {}
  virtual int GetPageKind() { return 2; }

  // Process-wide options read by the key handling.
  static void setKeyboardKeyOption(bool on);
  static bool keyboardKeyOption();
  static void setTapKeyboardOption(bool on);
  static bool tapKeyboardOption();

 protected:
  // Message handlers.
  void OnPaint();
  bool OnEraseBkgnd(os::CDC* dc);
  os::HBRUSH OnCtlColor(os::CDC* dc, os::CWnd* wnd, os::UINT kind);
  void OnSize(os::UINT type, int cx, int cy);
  void OnActivate(os::UINT state, os::CWnd* other, bool minimized);
  void OnDestroy();
  void OnTimer(uintptr_t id);
  void OnSettingChange(os::UINT flags, const char16_t* section);
  void OnNext();
  void OnSoftKeyBMenu();
  os::LRESULT OnRegisterChild(os::WPARAM wParam, os::LPARAM lParam);
  os::LRESULT OnScreenCheck(os::WPARAM, os::LPARAM);
  os::LRESULT OnLayoutChangedMessage(os::WPARAM wParam, os::LPARAM lParam);
  os::LRESULT OnDialogIdQuery(os::WPARAM, os::LPARAM);
  os::LRESULT OnPageKindQuery(os::WPARAM, os::LPARAM);
  os::LRESULT OnEditFocus(os::WPARAM wParam, os::LPARAM lParam);
  os::LRESULT OnOpenKeyboardFor(os::WPARAM wParam, os::LPARAM lParam);
  os::LRESULT OnHelpMessage(os::WPARAM, os::LPARAM);
  os::LRESULT OnKeyboardClosed(os::WPARAM, os::LPARAM);
  os::LRESULT OnInitDialogMessage(os::WPARAM wParam, os::LPARAM lParam);

  // The real window procedure, run inside the guard.
  os::LRESULT guardedWindowProc(os::UINT message, os::WPARAM wParam, os::LPARAM lParam);
  // Reads the screen type; runs OnScreenChanged when it differs from the last one.
  bool checkScreenType();
  // Fills the bar from the flags (step 7 of the initialisation).
  void placeSoftKeys();
  // Sends WM_COMMAND `command` to the owner (posted unless it is a blank dialog).
  void notifyOwner(os::UINT command);
  bool isSoftKey(os::HWND window) const;
  // Moves the focus to the previous or next control for an arrow key the
  // focused control does not take itself; false when the key is not ours.
  bool moveFocusByArrow(const os::MSG& msg);
  // Relayout to the template of the current type, keeping list-view column proportions.
  void relayoutForScreen();
  // The keys' sizes and art for the current screen type, between the new
  // metrics and the bar's layout; a dialog with keys of its own adds them.
  virtual void reloadKeyArt();
  // The nominal size for the current screen type: portrait (type 0),
  // landscape (types 1 and 3), IC (type 2).
  static os::SIZE sizeForScreen(os::SIZE portrait, os::SIZE landscape, os::SIZE ic);
  // True when the dialog's run has ended (modal) or its window is gone.
  bool hasClosed() const;
  int closeReason_ = kCloseCancelled;

  DECLARE_MESSAGE_MAP()

 private:
  friend class CTimerDlg;
  // key state
  uint8_t keyFlag_ = 0;
  bool shiftHeld_ = false;
  bool ctrlHeld_ = false;
  // soft-key flags
  bool okKey_ = false;
  bool nextKey_ = false;
  bool backA_ = true;
  bool backB_ = false;
  bool cancelRight_ = false;
  bool cancelKey_ = true;
  bool titleOnBar_ = true;
  bool menuKey_ = true;
  bool secondOkKey_ = false;
  bool parentIsDialog_ = false;
  bool offStack_ = false;
  bool embedded_ = false;
  bool backForced_ = false;
  bool nextNotifies_ = true;
  bool tapTracking_ = true;

  std::unique_ptr<CSoftKeyBar> softKeyBar_;
  std::unique_ptr<SkinPainter> painter_;
  int nestingDepth_ = 0;
  bool counting_ = true;
  bool fullScreen_ = true;
  bool fitBelowBar_ = false;
  bool relayoutScales_ = true;
  int position_ = -1;
  os::HWND lastFocusedEdit_ = 0;
  DialogIdRecord record_;
  os::SIZE lastClientSize_{};
  uint32_t screenType_ = 0;
  os::HINSTANCE resourceInstance_ = nullptr;
  int openChildren_ = 0;
  int pendingClose_ = kPendingNone;
  WindowHandlePtr windowHandle_;
  // The parent this dialog registered with (0: none), so that it unregisters once.
  os::HWND registeredParent_ = 0;
  bool modalEnded_ = false;
  bool inModal_ = false;
  bool deferredInitDone_ = false;
  int relayoutCount_ = 0;
  std::vector<ColumnShares> columnShares_;
  // The keys placed from the flags with their art, to load the art of a new screen type.
  std::vector<std::pair<char, ResourceTriple>> placedKeys_;
};

// A full-screen dialog without keys or bar painting.
class CTimerDlg : public CDlgBase {
  DECLARE_DYNAMIC(CTimerDlg)

 public:
  CTimerDlg(const DialogIdRecord& record, os::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  // Enter presses the button the focus is on, and does nothing else.
  int OnEnterKey() override {
    pressFocusedPushButton();
    return 1;
  }
  int OnEscapeKey() override;
  void OnScreenChanged() override;
  void OnDeferredInit() override;
  int OnSpareHook25() override;
  bool UsesWholeScreen() override { return false; }
  os::SIZE GetRequiredSize() override;
  int GetPageKind() override { return 3; }
  virtual int OnTimerHook1() { return OnTimerHook2(); }
  virtual int OnTimerHook2();
  virtual int OnTimerHook3() { return 1; }
  virtual int OnTimerHook4();
  virtual int OnTimerHook5() { return 1; }

 protected:
  void OnPaint();
  void OnActivate(os::UINT state, os::CWnd* other, bool minimized);
  void OnSettingChange(os::UINT, const char16_t*) {}
  os::LRESULT OnScreenCheck(os::WPARAM, os::LPARAM) { return 0; }

  DECLARE_MESSAGE_MAP()

 private:
  uint8_t timerFlagA_ = 0;
  uint8_t timerFlagB_ = 0;
  CString timerText_;
};

// Whether a dialog presents itself full screen: the flag of a dialog base,
// true for any other window.
bool ownerUsesFullScreen(os::CWnd* dialog);

}  // namespace zet::ui
