#include "batch/batch.h"

#include <array>

#include "batch/safe_text.h"
#include "batch/tokenizer.h"
#include "platform/numeric.h"

namespace {

constexpr int kPasswordField = 6;

}  // namespace

std::string SafeCommandLine(std::string_view commandline) {
  std::array<std::string, 5> tokens;
  TokenLayout layout;
  SplitTokens(commandline, kBatchDelimiters, tokens, &layout);
  const WholeNumber field = ReadInt16(tokens[1]);
  // A password may hold delimiters and so spread over every token after value 1.
  if (field.ok() && field.value == kPasswordField && !tokens[3].empty()) {
    return DotControlBytes(commandline.substr(0, layout.starts[3])) + std::string(kPasswordMask);
  }
  return DotControlBytes(commandline);
}

// Placeholder until batch validation lands.
int RunBatchRequest(ProgramState&) {
  return 1;
}
