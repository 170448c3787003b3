// The application manager's record of a CAB installation: a provisioning
// document whose file-operation block names what the CAB put on the device.
#pragma once

#include <cstdint>
#include <vector>

#include "os/cstring.h"

namespace zet::model {

// Appends the paths the file-operation block names: every nested
// "characteristic" with a "translation" attribute whose type is not
// "Delete" gives its type. UTF-16 documents (a zero second byte, or a
// little-endian byte-order mark) are read as such. False when the document
// cannot be parsed, or holds a file-operation block inside another; the
// paths found before that stay.
bool readProvisioningFiles(const std::vector<uint8_t>& document, std::vector<CString>& paths);

}  // namespace zet::model
