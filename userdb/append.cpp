#include "userdb/append.h"

// Placeholder until the record operations land; the owner replaces this file.
AppendTemplate BuildAppendTemplate(int16_t, int16_t) {
  return {};
}
