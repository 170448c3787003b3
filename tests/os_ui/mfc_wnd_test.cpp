// The class library's window and dialog objects over real dialogs and
// buttons: modal results, subclassing, reflection, the PreTranslateMessage
// chain, PostNcDestroy and runtime classes.
#include <gtest/gtest.h>

#include <vector>

#include "os/ui/core/screen.h"
#include "os/ui/classlib/controls.h"
#include "os/ui/classlib/dialog.h"
#include "os/ui/present/input.h"
#include "ui_test_support.h"

namespace zet::os::test {
namespace {

constexpr UINT kTemplate = 300;
constexpr UINT kAfterInit = WM_USER + 50;

// A button that draws itself, as the toolkit's do: it turns owner-drawn and
// keeps the type it had in its user data.
class OwnerDrawButton : public CButton {
 public:
  int draws = 0;
  int clicks = 0;

 protected:
  void PreSubclassWindow() override {
    setWindowLong(m_hWnd, GWL_USERDATA, GetButtonStyle() & BS_TYPEMASK);
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  }
  void DrawItem(DRAWITEMSTRUCT* item) override {
    ++draws;
    EXPECT_EQ(item->CtlType, ODT_BUTTON);
  }
  void onClicked() { ++clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(OwnerDrawButton, CButton)
  ON_CONTROL_REFLECT(BN_CLICKED, onClicked)
END_MESSAGE_MAP()

// A dialog that records keys and commands, eats Escape and F1 before the
// dialog sees them, and runs a script once it is shown.
class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(kTemplate, nullptr, findResourceModule("test")) {}
  std::vector<UINT> keys;
  int goClicks = 0;
  int initCalls = 0;
  std::function<void(ProbeDialog&)> script;

  bool PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) {
      keys.push_back(static_cast<UINT>(msg->wParam));
      if (msg->wParam == VK_ESCAPE || msg->wParam == VK_F1) return true;
    }
    return CDialog::PreTranslateMessage(msg);
  }

 protected:
  bool OnInitDialog() override {
    ++initCalls;
    PostMessage(kAfterInit);
    return CDialog::OnInitDialog();
  }
  LRESULT onAfterInit(WPARAM, LPARAM) {
    if (script) script(*this);
    return 0;
  }
  void onGo() { ++goClicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
  ON_MESSAGE(kAfterInit, onAfterInit)
  ON_BN_CLICKED(11, onGo)
END_MESSAGE_MAP()

class ClassLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    setScreenSize(240, 320);
    registerStandardControls();
  }
  VirtualTime time_;
};

TEST_F(ClassLibrary, DoModalGivesTheEndDialogValueAfterOnInitDialog) {
  ProbeDialog dialog;
  dialog.script = [](ProbeDialog& d) { d.EndDialog(42); };
  EXPECT_EQ(dialog.DoModal(), 42);
  EXPECT_EQ(dialog.initCalls, 1);
  EXPECT_EQ(dialog.m_hWnd, 0u);

  ProbeDialog missing;
  missing.m_lpszTemplateName = 4242;
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(ClassLibrary, PreTranslateMessageSeesKeysInTheModalLoopAndCanEatThem) {
  ProbeDialog dialog;
  // Escape is eaten (no cancel); Return goes on to the dialog, whose default button ends it with IDOK.
  dialog.script = [](ProbeDialog&) {
    keyDown(VK_ESCAPE);
    keyUp(VK_ESCAPE);
    keyDown(VK_RETURN);
    keyUp(VK_RETURN);
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.keys, (std::vector<UINT>{VK_ESCAPE, VK_RETURN}));

  // Cancel through the map's OnCancel.
  ProbeDialog cancelled;
  cancelled.script = [](ProbeDialog& d) { d.SendMessage(WM_COMMAND, IDCANCEL, 0); };
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST_F(ClassLibrary, SubclassedButtonTurnsOwnerDrawnKeepsItsProcedureAndGetsItsOwnClick) {
  ProbeDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate));
  dialog.ShowWindow(SW_SHOW);
  HWND go = getDlgItem(dialog.m_hWnd, 11);
  const auto classProc = getWindowLong(go, GWL_WNDPROC);

  OwnerDrawButton button;
  ASSERT_TRUE(button.SubclassDlgItem(11, &dialog));
  EXPECT_EQ(CWnd::FromHandlePermanent(go), &button);
  EXPECT_EQ(getWindowLong(go, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
  EXPECT_EQ(getWindowLong(go, GWL_USERDATA), static_cast<intptr_t>(BS_PUSHBUTTON));
  // Subclassing twice fails: one object per window.
  OwnerDrawButton second;
  EXPECT_FALSE(second.SubclassDlgItem(11, &dialog));

  button.Invalidate();
  pump();
  EXPECT_GT(button.draws, 0);
  // The button's own procedure still keeps its text and clicks.
  button.SetWindowText(u"Run");
  EXPECT_EQ(windowText(go), u"Run");
  button.SendMessage(BM_CLICK);
  EXPECT_EQ(button.clicks, 1);
  EXPECT_EQ(dialog.goClicks, 0);

  EXPECT_EQ(button.UnsubclassWindow(), go);
  EXPECT_EQ(getWindowLong(go, GWL_WNDPROC), classProc);
  EXPECT_EQ(CWnd::FromHandlePermanent(go), nullptr);
  sendMessage(go, BM_CLICK, 0, 0);
  EXPECT_EQ(button.clicks, 1);
  EXPECT_EQ(dialog.goClicks, 1);
  dialog.DestroyWindow();
  EXPECT_EQ(dialog.m_hWnd, 0u);
}

// A window object made with new that deletes itself after its window.
class SelfDeleting : public CWnd {
 public:
  explicit SelfDeleting(int* count) : count_(count) {}
  void PostNcDestroy() override {
    ++*count_;
    EXPECT_EQ(m_hWnd, 0u);
    delete this;
  }

 private:
  int* count_;
};

TEST_F(ClassLibrary, PostNcDestroyRunsOnceAfterTheWindowIsGone) {
  int parentCount = 0;
  int childCount = 0;
  auto* parent = new SelfDeleting(&parentCount);
  ASSERT_TRUE(parent->CreateEx(0, nullptr, u"top", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
  HWND top = parent->m_hWnd;
  EXPECT_EQ(windowClassName(top), kWindowObjectClass);
  auto* child = new SelfDeleting(&childCount);
  // A child of a standard class is subclassed when it is made.
  ASSERT_TRUE(child->Create(u"Button", u"b", WS_VISIBLE, RECT{0, 0, 20, 20}, parent, 5));
  HWND button = child->m_hWnd;
  EXPECT_EQ(CWnd::FromHandlePermanent(button), child);

  destroyWindow(top);
  EXPECT_EQ(parentCount, 1);
  EXPECT_EQ(childCount, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(top), nullptr);
  EXPECT_EQ(CWnd::FromHandlePermanent(button), nullptr);
}

TEST_F(ClassLibrary, FromHandleGivesTemporaryObjectsUntilIdle) {
  HWND plain = makeWindow();
  CWnd* temporary = CWnd::FromHandle(plain);
  ASSERT_NE(temporary, nullptr);
  EXPECT_EQ(temporary->m_hWnd, plain);
  EXPECT_EQ(CWnd::FromHandle(plain), temporary);
  EXPECT_EQ(CWnd::FromHandlePermanent(plain), nullptr);
  EXPECT_EQ(CWnd::FromHandle(0), nullptr);
  CWnd::DeleteTempMap();
  // The window outlives its temporary object.
  EXPECT_TRUE(isWindow(plain));

  CWnd attached;
  EXPECT_TRUE(attached.Attach(plain));
  EXPECT_EQ(CWnd::FromHandle(plain), &attached);
  EXPECT_EQ(attached.Detach(), plain);
  EXPECT_TRUE(isWindow(plain));
}

TEST_F(ClassLibrary, RuntimeClassChecks) {
  OwnerDrawButton button;
  ProbeDialog dialog;
  CFont font;
  struct Case {
    const CObject* object;
    const CRuntimeClass* cls;
    bool expected;
  };
  const Case cases[] = {
      {&button, RUNTIME_CLASS(CButton), true},  {&button, RUNTIME_CLASS(CWnd), true},
      {&button, RUNTIME_CLASS(CObject), true},  {&button, RUNTIME_CLASS(CDialog), false},
      {&dialog, RUNTIME_CLASS(CDialog), true},  {&dialog, RUNTIME_CLASS(CButton), false},
      {&font, RUNTIME_CLASS(CGdiObject), true}, {&font, RUNTIME_CLASS(CWnd), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.object->IsKindOf(c.cls), c.expected) << c.object->GetRuntimeClass()->m_lpszClassName << " / "
                                                      << c.cls->m_lpszClassName;
  }
  EXPECT_STREQ(dialog.GetRuntimeClass()->m_lpszClassName, "CDialog");
}

}  // namespace
}  // namespace zet::os::test
