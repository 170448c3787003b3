/*
 * Finds the word store behind an edit window and asks it for candidates. A request message must
 * first start a toolkit edit's completion by giving it a limit; until then lookups pass it over.
 */
#include "tfUiUtils/edit_completion.h"

#include <algorithm>

#include "os/ui/core/window_tree.h"
#include "tfUiUtils/combo_box.h"

namespace zet::ui {

LRESULT EditCompletion::onAutoCompleteRequest(UINT message, WPARAM wParam, LPARAM) {
  if (message != kMsgAutoComplete) return 0;
  // A wParam of 0 leaves the completion unstarted, as isStarted needs a positive limit.
  maxCandidates_ = static_cast<int>(wParam);
  // An empty text offers the best-used words.
  rebuildTopList();
  return 1;
}

namespace {

// The started completion of a toolkit edit, with its limit.
EditCompletion* startedCompletionOf(os::CWnd* wnd) {
  auto* edit = dynamic_cast<CZetEdit*>(wnd);
  auto* completion = edit ? dynamic_cast<EditCompletion*>(edit->autoCompletion()) : nullptr;
  return completion && completion->isStarted() ? completion : nullptr;
}

}  // namespace

AutoCompleteDictionary* dictionaryOfEdit(os::HWND edit) {
  os::CWnd* wnd = os::CWnd::FromHandlePermanent(edit);
  if (!wnd) return nullptr;
  // An unstarted completion falls through to the combo box checks instead of being returned.
  if (EditCompletion* completion = startedCompletionOf(wnd)) return completion;
  if (auto* combo = dynamic_cast<CZetComboBox*>(wnd)) return combo->companionEdit();
  if (auto* comboEdit = dynamic_cast<CZetComboEdit*>(wnd)) return comboEdit;
  return nullptr;
}

std::vector<CString> completionCandidates(os::HWND edit, const CString& text, int maximum) {
  std::vector<CString> candidates;
  AutoCompleteDictionary* dictionary = dictionaryOfEdit(edit);
  if (!dictionary) return candidates;
  // Only a completion carries its own limit: asked for 10 but started with 3, it gives at most 3.
  // Combo box stores use the caller's maximum.
  if (EditCompletion* completion = startedCompletionOf(os::CWnd::FromHandlePermanent(edit))) {
    maximum = std::min(maximum, completion->maxCandidates());
  }
  dictionary->suggest(text, candidates, maximum);
  return candidates;
}

}  // namespace zet::ui
