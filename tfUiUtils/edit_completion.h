// The auto-completion an edit hands its messages 41908 and 41909 to: a
// word store of the texts confirmed in it, asked with what has been typed
// (the soft keyboard shows the candidates on its suggestion keys). The
// owner of the edit keeps the words between its runs.
#pragma once

#include <vector>

#include "os/cstring.h"
#include "tfUiUtils/auto_complete.h"
#include "tfUiUtils/zet_edit.h"

namespace zet::ui {

class EditCompletion : public EditAutoCompletion, public AutoCompleteDictionary {
 public:
  // 41908 starts the completion with at most wParam candidates (the point
  // in lParam places a list the toolkit does not draw); 41909, the field
  // type, is not the completion's to answer.
  LRESULT onAutoCompleteRequest(UINT message, WPARAM wParam, LPARAM lParam) override;

  bool isStarted() const { return maxCandidates_ > 0; }
  int maxCandidates() const { return maxCandidates_; }

 private:
  int maxCandidates_ = 0;
};

// The word store behind an edit window: a toolkit edit's started
// completion, or the companion edit of an editable combo box (the combo or
// its edit); null for any other window.
AutoCompleteDictionary* dictionaryOfEdit(os::HWND edit);

// The candidates the store behind the edit offers for a text, at most
// `maximum` (and no more than its completion was started with); none
// without a store.
std::vector<CString> completionCandidates(os::HWND edit, const CString& text, int maximum);

}  // namespace zet::ui
