#include "os/ui/classlib/thread.h"

#include "os/ui/classlib/menu.h"

#include <chrono>
#include <thread>

namespace zet::os {
namespace {

thread_local CWinThread* runningThread = nullptr;

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread* currentWinThread() { return runningThread; }

CWinThread::~CWinThread() {
  if (m_state && runningThread != this) WaitForExit(UINT32_MAX);
}

bool CWinThread::CreateThread(DWORD flags) {
  if (m_state) return false;
  m_state = std::make_shared<State>();
  m_state->resumed = !(flags & CREATE_SUSPENDED);
  // The thread keeps the state alive on its own: the object may be deleted
  // as it ends (m_bAutoDelete).
  std::thread([this, state = m_state] { threadMain(state); }).detach();
  // The id is known to the caller on return, as a created thread's would be.
  std::unique_lock<std::mutex> hold(m_state->lock);
  m_state->changed.wait(hold, [&] { return m_state->started; });
  return true;
}

DWORD CWinThread::ResumeThread() {
  if (!m_state) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> hold(m_state->lock);
  const DWORD previous = m_state->resumed ? 0 : 1;
  m_state->resumed = true;
  m_state->changed.notify_all();
  return previous;
}

void CWinThread::threadMain(std::shared_ptr<State> state) {
  runningThread = this;
  {
    std::unique_lock<std::mutex> hold(state->lock);
    m_nThreadID = currentThreadId();
    state->started = true;
    state->changed.notify_all();
    state->changed.wait(hold, [&] { return state->resumed; });
  }
  installPreTranslateChain();
  const int code = InitInstance() ? Run() : ExitInstance();
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  runningThread = nullptr;
  // After this, the object may be gone: only the state is touched.
  const bool autoDelete = m_bAutoDelete;
  if (autoDelete) Delete();
  std::lock_guard<std::mutex> hold(state->lock);
  state->exitCode = code;
  state->ended = true;
  state->changed.notify_all();
}

void CWinThread::Delete() {
  if (!m_bAutoDelete) return;
  // The destructor must not wait for the thread it runs on.
  runningThread = this;
  delete this;
  runningThread = nullptr;
}

bool CWinThread::WaitForExit(uint32_t milliseconds) const {
  if (!m_state) return true;
  std::unique_lock<std::mutex> hold(m_state->lock);
  const auto ended = [&] { return m_state->ended; };
  if (milliseconds == UINT32_MAX) {
    m_state->changed.wait(hold, ended);
    return true;
  }
  return m_state->changed.wait_for(hold, std::chrono::milliseconds(milliseconds), ended);
}

int CWinThread::GetExitCode() const {
  if (!m_state) return -1;
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->exitCode;
}

bool CWinThread::IsRunning() const {
  if (!m_state) return false;
  std::lock_guard<std::mutex> hold(m_state->lock);
  return !m_state->ended;
}

int CWinThread::Run() {
  long idleCount = 0;
  bool idle = true;
  for (;;) {
    while (idle && !peekMessage(&m_msgCur, 0, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idleCount++)) idle = false;
    }
    const int got = getMessage(&m_msgCur, 0, 0, 0);
    if (got == 0) return ExitInstance();
    if (got < 0) continue;
    if (!PreTranslateMessage(&m_msgCur)) {
      translateMessage(&m_msgCur);
      dispatchMessage(&m_msgCur);
    }
    // Painting and timers do not end an idle spell's wait for real input.
    if (m_msgCur.message != WM_PAINT && m_msgCur.message != WM_TIMER) {
      idle = true;
      idleCount = 0;
    }
  }
}

bool CWinThread::PreTranslateMessage(MSG* msg) { return CWnd::WalkPreTranslateTree(msg); }

bool CWinThread::OnIdle(long) {
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  return false;
}

int CWinThread::ExitInstance() {
  return m_msgCur.message == WM_QUIT ? static_cast<int>(m_msgCur.wParam) : 0;
}

}  // namespace zet::os
