// The logic of one wizard page, apart from its dialog: whether the wizard may
// move on or back, and the work the page does when the run moves on without
// a user. The installer object holds the handler of the page shown and
// replaces it at every page change.
#pragma once

#include <cstdint>

#include "os/cstring.h"

namespace zet::engine {

class WizardPage {
 public:
  virtual ~WizardPage() = default;
  virtual bool isReady() { return true; }
  virtual bool canGoBack() { return true; }
  // The page's name in the administrative log.
  virtual CString getName() = 0;
  // The run leaves this page for the page of the given kind.
  virtual void onLeave(int32_t /*newKind*/) {}
  // Moves on without the user; by default only a ready page does, and a
  // page that is not ready is logged.
  virtual bool onNext();
  // Settles the installer's selection by the definition's rules (required
  // and preselected features); only the feature selection page has one.
  virtual void collectSelection() {}
};

}  // namespace zet::engine
