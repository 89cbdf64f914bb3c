#pragma once
// Append: the preset record and entry, and the write of both at the end of the files.

#include <cstdint>

#include "userdb/records.h"
#include "userdb/userfile.h"

AppendTemplate BuildAppendTemplate(int16_t defaultsecurity, int16_t defaulttimeperday);
