/*
 * Holds one thread id atomically; until rememberUiThread runs it matches no thread, so isUiThread
 * returns false.
 */
#include "tfUiUtils/ui_thread.h"

#include <atomic>
#include <thread>

namespace zet::ui {
namespace {

std::atomic<std::thread::id> uiThread{};

}  // namespace

void rememberUiThread() { uiThread.store(std::this_thread::get_id()); }

bool isUiThread() { return uiThread.load() == std::this_thread::get_id(); }

}  // namespace zet::ui
