/*
 * Cuts text into tokens by consuming a work string from the front. SplitTokens calls NextToken
 * once per slot and turns positions in the shrinking string back into offsets in the whole text.
 */
#include "batch/tokenizer.h"

std::string NextToken(std::string& work, std::string_view delimiters, size_t* start) {
  const size_t length = work.size();
  // Set up front so that both exits without a token report the old length.
  if (start) *start = length;
  if (work.empty()) return "";
  const size_t s = work.find_first_not_of(delimiters);
  if (s == std::string::npos) {
    work.clear();
    return "";
  }
  if (start) *start = s;
  const size_t e = work.find_first_of(delimiters, s);
  if (e == std::string::npos) {
    std::string token = work.substr(s);
    work.clear();
    return token;
  }
  std::string token = work.substr(s, e - s);
  const size_t r = work.find_first_not_of(delimiters, e);
  work = r == std::string::npos ? std::string() : work.substr(r);
  return token;
}

void SplitTokens(std::string_view text, std::string_view delimiters, std::span<std::string> slots,
                 TokenLayout* layout) {
  std::string work(text);
  if (layout) *layout = TokenLayout{};
  for (std::string& slot : slots) {
    // What work has lost so far is the offset of its front. For "/5 /10" the first token starts at
    // 1 and leaves "10", so the second starts at 6 - 2 = 4.
    const size_t consumed = text.size() - work.size();
    size_t start = 0;
    slot = NextToken(work, delimiters, &start);
    if (layout) layout->starts.push_back(consumed + start);
    if (slot.empty()) break;
  }
  if (layout) layout->rest = work;
}

std::string_view TokenLayout::RunBefore(std::string_view text, std::span<const std::string> slots,
                                        size_t i) const {
  // The run begins where the previous token ended. In "/5 /10" slot 1 gives 1 + 1 = 2, and the run
  // up to 4 is " /".
  const size_t from = i == 0 ? 0 : starts[i - 1] + slots[i - 1].size();
  return text.substr(from, starts[i] - from);
}
