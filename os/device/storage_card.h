// The note-project library's storage-card search: the device's storage
// cards are the folders of the root that the device marks as mounted (the
// temporary attribute), as the profile's cards are.
#pragma once

#include "os/device/device_types.h"

namespace zet::os {

// The first storage card into `data` (its name is the card's folder name);
// the search handle is closed with findClose. INVALID_HANDLE_VALUE with
// ERROR_NO_MORE_FILES when the device has no card.
Handle findFirstFlashCard(FindData* data);

}  // namespace zet::os
