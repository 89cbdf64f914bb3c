#pragma once
// A field's value as a batch result line shows it: the record screen's text, trimmed.

#include <string>

#include "board/networks.h"
#include "userdb/records.h"

// The password shows only as its mask; field 10 as its forwarding text.
std::string ShownValue(const UserRecord& user, int field, const NetworkTable& networks);
