#pragma once
// Splits a command line into tokens separated by runs of delimiter characters.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The delimiters of a batch request.
inline constexpr std::string_view kBatchDelimiters = " !@#$%^&*/.";

// Removes the next token and the run of delimiters after it from the front of
// work, and returns the token; "" when work holds no further token. start, when
// given, receives where the token began in work (work's old length when none).
std::string NextToken(std::string& work, std::string_view delimiters, size_t* start = nullptr);

// Where a split found its tokens, so a caller can see the delimiters between them.
struct TokenLayout {
  std::vector<size_t> starts;  // per slot filled, the empty one that stopped it included
  std::string rest;            // the text after the last slot, which the split drops
  // The run of delimiters in front of slot i's token (i counted from 0).
  // REQUIRES: i < starts.size().
  std::string_view RunBefore(std::string_view text, std::span<const std::string> slots,
                             size_t i) const;
};

// Fills slots in order and stops after the first slot that receives an empty
// token; later slots stay untouched. Text left after the last slot is dropped.
void SplitTokens(std::string_view text, std::string_view delimiters, std::span<std::string> slots,
                 TokenLayout* layout = nullptr);
