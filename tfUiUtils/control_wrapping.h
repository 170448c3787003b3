// Wrapping the controls of a dialog template in the toolkit's control
// classes: every child window without a class-library object gets the
// auto-deleting toolkit object for its kind (labels, pictures, push, check
// and radio buttons, group boxes, edits), which deletes itself with its
// window.
#pragma once

#include "os/ui/classlib/wnd.h"
#include "tfUiUtils/shell_utils.h"

namespace zet::ui {

// Makes a new, unattached, auto-deleting object for a control kind.
using ControlWrapperFactory = os::CWnd* (*)();

// The class of a kind; the toolkit's control classes register theirs (a
// null factory leaves that kind as it is).
void setControlWrapper(ControlKind kind, ControlWrapperFactory factory);
ControlWrapperFactory controlWrapper(ControlKind kind);

// Wraps every child of the dialog that has no object yet; the number of
// controls wrapped. A control whose subclassing fails is deleted again.
int wrapChildControls(os::HWND dialog);

}  // namespace zet::ui
