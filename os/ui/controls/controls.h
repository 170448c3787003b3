// The standard controls: "Static", "Button", "Edit", "ComboBox" (with its
// "ComboLBox" list window), "ListBox" and "msctls_progress32". Their styles,
// messages and notifications are in control_messages.h.
#pragma once

#include "os/ui/controls/control_messages.h"

namespace zet::os {

// Registers the standard controls' classes; safe to call more than once and
// from any thread.
void registerStandardControls();

// The parts of a combo box: its selection field, its edit (drop-down
// style), its list window.
bool getComboBoxInfo(HWND combo, COMBOBOXINFO* info);

}  // namespace zet::os
