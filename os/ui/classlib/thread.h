// The thread object of the class library: a user-interface thread with its
// own message loop. InitInstance prepares the thread (typically making its
// main window); Run takes messages through the PreTranslateMessage chain and
// calls OnIdle whenever the queue runs empty; ExitInstance gives the
// thread's exit code once WM_QUIT arrives. Destroying the main window ends
// the loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "os/ui/classlib/wnd.h"

namespace zet::os {

constexpr DWORD CREATE_SUSPENDED = 0x00000004;

class CWinThread : public CObject {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;
  // Waits for a thread still running (unless called on that thread), so it
  // never runs on a freed object.
  ~CWinThread() override;

  // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread
  // before InitInstance. False when the thread was already created.
  bool CreateThread(DWORD flags = 0);
  // Lets a suspended thread start; gives the previous suspend count (0 or 1).
  DWORD ResumeThread();
  // Kept for callers that set it; threads of the simulation share one priority.
  bool SetThreadPriority(int priority) {
    m_nPriority = priority;
    return true;
  }
  int GetThreadPriority() const { return m_nPriority; }

  // Waits up to `milliseconds` (of real time) for the thread to end; true once it has.
  bool WaitForExit(uint32_t milliseconds) const;
  // The exit code; -1 while the thread runs or when it never ran.
  int GetExitCode() const;
  bool IsRunning() const;

  virtual bool InitInstance() { return false; }
  // The message loop; gives ExitInstance's code.
  virtual int Run();
  virtual bool PreTranslateMessage(MSG* msg);
  // Called with a growing count while the queue is empty; frees the temporary
  // window and menu objects. Returning true asks for another call before waiting.
  virtual bool OnIdle(long count);
  // Gives the exit code: the WM_QUIT code unless overridden.
  virtual int ExitInstance();
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }
  // Deletes the object after the thread ended, when m_bAutoDelete.
  virtual void Delete();

  CWnd* m_pMainWnd = nullptr;
  bool m_bAutoDelete = true;
  DWORD m_nThreadID = 0;

 protected:
  // The last message Run took (its wParam is the WM_QUIT code at the end).
  MSG m_msgCur{};

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool resumed = false;
    bool started = false;
    bool ended = false;
    int exitCode = -1;
  };
  void threadMain(std::shared_ptr<State> state);

  std::shared_ptr<State> m_state;
  int m_nPriority = 0;
};

// The thread object running on this thread (null on threads not made by one).
CWinThread* currentWinThread();

}  // namespace zet::os
