#include "tfUiUtils/wait_cursor.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>

#include "core/thread_setup.h"
#include "os/device/clock.h"
#include "os/ui/core/message_queue.h"
#include "os/ui/core/paint.h"
#include "os/ui/core/window_tree.h"
#include "os/ui/dialog/resource_module.h"
#include "os/ui/gdi/gdi.h"
#include "tfUiUtils/dialog_font.h"
#include "tfUiUtils/screen_type.h"

namespace zet::ui {

using namespace os;

namespace {

constexpr const char16_t* kIndicatorClass = u"ZetWaitCursor";
constexpr DWORD kIndicatorExStyle = 136;
constexpr DWORD kIndicatorStyle = 0x90000000;
constexpr COLORREF kTextColor = 0xFFFFFF;
constexpr COLORREF kTextOutline = 0x000000;
// Real time between looks at the device clock while waiting on it.
constexpr uint32_t kClockPollMs = 10;

std::mutex instanceLock;
std::atomic<CWaitCursor*> theInstance{nullptr};
std::atomic<int> busySections{0};

// Frame i of the animation by screen type; loaded on the indicator thread.
HBITMAP frames[CWaitCursor::kFrameCount] = {};

// Waits until `done` or until the device clock moved on by `milliseconds`,
// looking at the clock in short slices of real time.
template <class Done>
bool waitOnDeviceClock(std::unique_lock<std::mutex>& hold, std::condition_variable& changed, uint32_t milliseconds,
                       Done done) {
  const uint32_t start = getTickCount();
  for (;;) {
    if (done()) return true;
    const uint32_t elapsed = getTickCount() - start;
    if (elapsed >= milliseconds) return false;
    changed.wait_for(hold, std::chrono::milliseconds(std::min(milliseconds - elapsed, kClockPollMs)));
  }
}

// Sleeps until `milliseconds` after `since` on the device clock.
void sleepOnDeviceClock(uint32_t since, uint32_t milliseconds) {
  const uint32_t elapsed = getTickCount() - since;
  if (elapsed >= milliseconds) return;
  std::mutex lock;
  std::condition_variable never;
  std::unique_lock<std::mutex> hold(lock);
  waitOnDeviceClock(hold, never, milliseconds - elapsed, [] { return false; });
}

void loadFrames() {
  HINSTANCE toolkit = findResourceModule("toolkit");
  for (int i = 0; i < CWaitCursor::kFrameCount; ++i) {
    const ResourceTriple ids{13705u + i, 13693u + i, 13681u + i};
    if (!frames[i]) frames[i] = loadBitmap(toolkit, static_cast<int>(selectByScreenType(ids)));
  }
}

void deleteFrames() {
  for (HBITMAP& frame : frames) {
    if (frame) deleteObject(frame);
    frame = nullptr;
  }
}

bool registerIndicatorClass() {
  static const bool registered = [] {
    WNDCLASS cls;
    cls.lpfnWndProc = windowObjectProc;
    cls.lpszClassName = kIndicatorClass;
    return registerClass(cls);
  }();
  return registered;
}

}  // namespace

// --- DeviceClockEvent ---

void DeviceClockEvent::set() {
  std::lock_guard<std::mutex> hold(lock_);
  set_ = true;
  changed_.notify_all();
}

void DeviceClockEvent::latch() {
  std::lock_guard<std::mutex> hold(lock_);
  set_ = true;
  latched_ = true;
  changed_.notify_all();
}

void DeviceClockEvent::reset() {
  std::lock_guard<std::mutex> hold(lock_);
  if (!latched_) set_ = false;
}

bool DeviceClockEvent::isSet() {
  std::lock_guard<std::mutex> hold(lock_);
  return set_;
}

bool DeviceClockEvent::wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> hold(lock_);
  return waitOnDeviceClock(hold, changed_, milliseconds, [this] { return set_; });
}

// --- CWaitCursor ---

CWaitCursor::CWaitCursor() { m_bAutoDelete = false; }

CWaitCursor* CWaitCursor::instance() {
  if (CWaitCursor* existing = theInstance.load()) return existing;
  std::lock_guard<std::mutex> hold(instanceLock);
  if (CWaitCursor* existing = theInstance.load()) return existing;
  // Never deleted: callers on any thread may still hold it at exit.
  auto* created = new CWaitCursor();
  created->CreateThread(CREATE_SUSPENDED);
  created->SetThreadPriority(2);
  theInstance.store(created);
  return created;
}

bool CWaitCursor::isCreated() { return theInstance.load() != nullptr; }

void CWaitCursor::stopIfActive() {
  if (CWaitCursor* cursor = theInstance.load()) cursor->stop();
}

int CWaitCursor::busyCount() { return busySections.load(); }

bool CWaitCursor::withdrawRequest() {
  CWaitCursor* cursor = theInstance.load();
  if (!cursor || !cursor->showRequested()) return false;
  cursor->Show(false, true);
  return true;
}

void CWaitCursor::restoreRequest(bool withdrawn) {
  CWaitCursor* cursor = theInstance.load();
  if (cursor && withdrawn) cursor->Show(true, true);
}

void CWaitCursor::resumeThread() {
  event_.reset();
  ResumeThread();
  // Posts only reach the thread once it has its queue.
  std::unique_lock<std::mutex> hold(readyLock_);
  readyChanged_.wait_for(hold, std::chrono::seconds(5), [this] { return ready_; });
}

void CWaitCursor::post(Command command, LPARAM lParam) {
  postThreadMessage(m_nThreadID, kThreadMessage, command, lParam);
}

void CWaitCursor::Show(bool show, bool signal) {
  const int wanted = show ? 1 : 0;
  if (showRequested_.exchange(wanted) == wanted) return;
  if (show) {
    post(kRearm);
    return;
  }
  if (!signal) return;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  event_.set();
  if (window_) post(kHide);
}

void CWaitCursor::showWithText(const CString& text) {
  ++busySections;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!window_) {
    if (!text.IsEmpty()) text_ = text;
    event_.set();
    post(kShow, kTextDelayMs);
    return;
  }
  setText(text);
}

void CWaitCursor::hideAndShowWithText(const CString& text) {
  Show(false, false);
  showWithText(text);
}

void CWaitCursor::endBusy() {
  int now = --busySections;
  if (now < 0) {
    busySections.store(0);
    now = 0;
  }
  if (now == 0) post(kHide);
}

void CWaitCursor::beginBusy() {
  endBusy();
  Show(true, true);
}

void CWaitCursor::hideIndicator() { post(kHide); }

void CWaitCursor::noteMessage(UINT message) { active_.store(message != WM_PAINT ? 1 : 0); }

bool CWaitCursor::isIndicatorShown() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return window_ != nullptr;
}

void CWaitCursor::setText(const CString& text) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  text_ = text;
  if (window_) window_->setText(text);
}

CString CWaitCursor::getText() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return text_;
}

bool CWaitCursor::stop() {
  active_.store(0);
  // Latched: a hide or an idle spell on the thread that resets the event
  // after this point would leave the thread waiting out its idle period on
  // the device clock before it takes the stop.
  event_.latch();
  post(kStop);
  std::mutex lock;
  std::condition_variable never;
  std::unique_lock<std::mutex> hold(lock);
  return waitOnDeviceClock(hold, never, kStopWaitMs, [this] { return WaitForExit(0); });
}

bool CWaitCursor::InitInstance() {
  core::initThead(pthread_self());
  MSG probe;
  peekMessage(&probe, 0, 0, 0, PM_NOREMOVE);
  loadFrames();
  std::lock_guard<std::mutex> hold(readyLock_);
  ready_ = true;
  readyChanged_.notify_all();
  return true;
}

int CWaitCursor::ExitInstance() {
  destroyIndicator();
  deleteFrames();
  return CWinThread::ExitInstance();
}

void CWaitCursor::createIndicator(uint32_t delayMs, uint32_t postedAt) {
  // The delay counts from the request, not from when this thread took it.
  if (delayMs) sleepOnDeviceClock(postedAt, delayMs);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (window_) return;
  auto* window = new CWaitCursorWindow(this);
  if (!window->create()) {
    delete window;
    return;
  }
  window_ = window;
  if (!text_.IsEmpty()) window_->setText(text_);
}

void CWaitCursor::destroyIndicator() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!window_) return;
  window_->KillTimer(kAnimationTimer);
  window_->DestroyWindow();
  delete window_;
  window_ = nullptr;
}

bool CWaitCursor::PreTranslateMessage(MSG* msg) {
  if (msg->hwnd != 0 || msg->message != kThreadMessage) return CWinThread::PreTranslateMessage(msg);
  switch (msg->wParam) {
    case kShow:
      createIndicator(static_cast<uint32_t>(msg->lParam), msg->time);
      break;
    case kHide: {
      std::lock_guard<std::recursive_mutex> hold(lock_);
      text_.Empty();
      if (window_) {
        window_->setText(u"");
        window_->UpdateWindow();
      }
      destroyIndicator();
      event_.reset();
      break;
    }
    case kStop:
      destroyIndicator();
      postQuitMessage(0);
      break;
    case kRearm:
      event_.reset();
      break;
    default:
      break;
  }
  return true;
}

bool CWaitCursor::OnIdle(long count) {
  CWinThread::OnIdle(count);
  if (!showRequested_.load() || isIndicatorShown()) return false;
  // Three seconds without a signal from the main thread while it still
  // handles real work: it is busy, so the indicator comes up.
  if (!event_.wait(kIdleWaitMs) && active_.load()) {
    // Shown here under the lock rather than by a posted show: a request
    // withdrawn meanwhile (Show(false, true) takes the lock to look for a
    // window to hide) would otherwise find none, and the show that arrived
    // after it would stay up for good.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    event_.set();
    if (showRequested_.load()) createIndicator(0, 0);
  } else {
    event_.reset();
  }
  return false;
}

// --- CWaitCursor::HookRegistration ---

CWaitCursor::HookRegistration::HookRegistration() { core::setUiServiceHook(this); }

CWaitCursor::HookRegistration::~HookRegistration() {
  if (core::getUiServiceHook() == this) core::setUiServiceHook(nullptr);
}

void CWaitCursor::HookRegistration::showWithText(const CString& text) {
  if (isCreated()) instance()->showWithText(text);
}

void CWaitCursor::HookRegistration::beginBusy() {
  if (isCreated()) instance()->beginBusy();
}

void CWaitCursor::HookRegistration::Show(bool show, bool signal) {
  if (isCreated()) instance()->Show(show, signal);
}

// --- CWaitCursorWindow ---

BEGIN_MESSAGE_MAP(CWaitCursorWindow, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_TIMER()
ON_WM_ACTIVATE()
END_MESSAGE_MAP()

CWaitCursorWindow::~CWaitCursorWindow() {
  if (savedBackground_) deleteObject(savedBackground_);
}

bool CWaitCursorWindow::create() {
  if (!registerIndicatorClass()) return false;
  BITMAP info{};
  if (frames[0] && getObject(frames[0], sizeof(info), &info)) {
    frameWidth_ = info.bmWidth;
    frameHeight_ = info.bmHeight;
  }
  const SIZE screen = getCurrentNominalScreenSize();
  // Shown without taking the activation: the keys stay with the window the
  // user works in, so that Escape still reaches a wizard that is busy.
  if (!CreateEx(kIndicatorExStyle, kIndicatorClass, u"", kIndicatorStyle & ~WS_VISIBLE,
                RECT{0, 0, screen.cx, screen.cy}, nullptr, 0))
    return false;
  ShowWindow(SW_SHOWNOACTIVATE);
  SetTimer(CWaitCursor::kAnimationTimer, CWaitCursor::kAnimationPeriodMs);
  return true;
}

// A tap on the indicator makes it the active window: it never takes the
// focus, so that the keys go on reaching the window the user works in, and
// gives the activation back at once, so that closing the screen's window
// closes that window rather than the indicator.
void CWaitCursorWindow::OnActivate(UINT state, CWnd* other, bool /*minimized*/) {
  if (state == WA_INACTIVE || !other || getActiveWindow() != m_hWnd) return;
  setActiveWindow(other->m_hWnd);
}

void CWaitCursorWindow::setText(const CString& text) {
  {
    std::lock_guard<std::recursive_mutex> hold(owner_->lock_);
    if (text == text_) return;
    text_ = text;
    textChanged_ = true;
    frameOnly_ = false;
  }
  if (m_hWnd) Invalidate(false);
}

int CWaitCursorWindow::OnEraseBkgnd(CDC*) { return 1; }

void CWaitCursorWindow::OnTimer(uintptr_t id) {
  if (id != CWaitCursor::kAnimationTimer) return;
  frame_ = (frame_ + 1) % CWaitCursor::kFrameCount;
  frameOnly_ = true;
  Invalidate(false);
  UpdateWindow();
}

void CWaitCursorWindow::OnPaint() {
  CPaintDC dc(this);
  RECT client{};
  GetClientRect(&client);
  // The window is see-through: only the frame and the text are drawn, over
  // what the dialog below shows.
  if (HBITMAP frame = frames[frame_]) {
    HDC memory = createCompatibleDC(dc.m_hDC);
    HGDIOBJ old = selectObject(memory, frame);
    bitBlt(dc.m_hDC, (client.right - frameWidth_) / 2, (client.bottom - frameHeight_) / 2, frameWidth_, frameHeight_,
           memory, 0, 0, SRCCOPY);
    selectObject(memory, old);
    deleteDC(memory);
  }
  bool textChanged = false;
  {
    std::lock_guard<std::recursive_mutex> hold(owner_->lock_);
    textChanged = textChanged_;
    if (frameOnly_ && !textChanged) return;
  }
  drawText(dc.m_hDC, client);
  frameOnly_ = false;
}

void CWaitCursorWindow::drawText(HDC dc, const RECT& client) {
  CString text;
  {
    std::lock_guard<std::recursive_mutex> hold(owner_->lock_);
    text = text_;
    textChanged_ = false;
  }
  HGDIOBJ oldFont = selectObject(dc, getBoldFont());
  SIZE extent{};
  getTextExtentPoint32(dc, text.c_str(), text.GetLength(), extent);
  if (extent.cy == 0) getTextExtentPoint32(dc, u"Ag", 2, extent);
  const int top = frameHeight_ + (client.bottom - frameHeight_) / 2 + 10;
  // The band under every text this window may show is saved once, across the
  // whole width, so that a longer text later is cleaned up as well.
  const RECT band{0, top - 1, client.right, top + extent.cy + 1};
  HDC memory = createCompatibleDC(dc);
  if (!savedBackground_) {
    savedBackground_ = createCompatibleBitmap(dc, band.right - band.left, band.bottom - band.top);
    HGDIOBJ old = selectObject(memory, savedBackground_);
    bitBlt(memory, 0, 0, band.right - band.left, band.bottom - band.top, dc, band.left, band.top, SRCCOPY);
    selectObject(memory, old);
  } else {
    HGDIOBJ old = selectObject(memory, savedBackground_);
    bitBlt(dc, band.left, band.top, band.right - band.left, band.bottom - band.top, memory, 0, 0, SRCCOPY);
    selectObject(memory, old);
  }
  deleteDC(memory);
  if (!text.IsEmpty()) {
    const int left = std::max<int>((client.right - extent.cx) / 2, 2);
    textRect_ = RECT{left, top, left + extent.cx, top + extent.cy};
    setBkMode(dc, TRANSPARENT);
    // White text stays legible over a light dialog with a dark outline.
    setTextColor(dc, kTextOutline);
    for (const POINT offset : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}})
      textOut(dc, left + offset.x, top + offset.y, text.c_str(), text.GetLength());
    setTextColor(dc, kTextColor);
    textOut(dc, left, top, text.c_str(), text.GetLength());
  }
  selectObject(dc, oldFont);
}

}  // namespace zet::ui
