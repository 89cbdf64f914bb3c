// Linked into the bench's drav2_nojournal alone: the program as it was before its
// journal, so that the bench can show what the journal costs. Never in drav2 itself.
#include "userdb/journal.h"

namespace {
[[maybe_unused]] const bool kJournalOff = (journal_testing::off = true);
}  // namespace
