// A batch request as the tokenizer, the validation and the action see it, over
// an arbitrary record: a request that runs changes only its field's bytes (and,
// for fields 1 and 3, the matching member of the index entry), and the form of
// the command line that is logged and shown holds no control byte and no password.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

#include "base/safe_text.h"
#include "batch/actions.h"
#include "batch/batch.h"
#include "batch/request.h"
#include "batch/tokenizer.h"
#include "userdb/fields.h"
#include "userdb/records.h"

namespace {

constexpr int kCount = 3;

void Check(bool ok) {
  if (!ok) std::abort();
}

// The byte range a field may change: its member, or the whole forwarding group.
bool InField(int field, size_t at) {
  const FieldInfo& info = Field(field);
  if (info.kind == FieldKind::kForwarding)
    return at >= static_cast<size_t>(um::fwd.offset) &&
           at < static_cast<size_t>(um::fwdtonet.offset + um::fwdtonet.width);
  return at >= static_cast<size_t>(info.member.offset) &&
         at < static_cast<size_t>(info.member.offset + info.member.width);
}

bool InEntryMember(const Member& m, size_t at) {
  return at >= static_cast<size_t>(m.offset) && at < static_cast<size_t>(m.offset + m.width);
}

void CheckShownForm(std::string_view commandline, const BatchRequest& req) {
  const std::string shown = SafeCommandLine(commandline);
  for (char ch : shown) {
    const auto byte = static_cast<unsigned char>(ch);
    Check(byte >= 32 && byte != 127);
  }
  // A password value never shows: the form keeps readable only text before value 1,
  // and nothing from the first CR or LF on.
  if (!req.password || req.value1.empty()) return;
  std::array<std::string, 5> tokens;
  TokenLayout layout;
  SplitTokens(commandline, kBatchDelimiters, tokens, &layout);
  const std::string_view cut = commandline.substr(0, commandline.find_first_of("\r\n"));
  if (layout.starts[3] >= cut.size()) {
    Check(ShownForm(cut).starts_with(shown) || shown.ends_with(kPasswordMask));
    return;
  }
  Check(shown.ends_with(kPasswordMask));
  const std::string readable = shown.substr(0, shown.size() - kPasswordMask.size());
  bool before_value1 = false;
  for (size_t end = 0; end <= layout.starts[3] && !before_value1; ++end)
    before_value1 = ShownForm(cut.substr(0, end)) == readable;
  Check(before_value1);
}

}  // namespace

// Input: the command line up to the first NUL, then bytes laid over a record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string_view commandline = input.substr(0, nul);
  UserRecord user;
  IndexRecord entry;
  if (nul != std::string_view::npos) {
    const std::string_view rest = input.substr(nul + 1);
    std::memcpy(user.bytes.data(), rest.data(), std::min(rest.size(), user.bytes.size()));
    if (rest.size() > user.bytes.size()) {
      const std::string_view more = rest.substr(user.bytes.size());
      std::memcpy(entry.bytes.data(), more.data(), std::min(more.size(), entry.bytes.size()));
    }
  }

  const BatchRequest req = ReadBatchRequest(commandline);
  CheckShownForm(commandline, req);
  if (const RequestError error = ValidateRequest(req, kCount); error != RequestError::kNone) {
    Check(!ErrorMessage(req, error).empty());
    return 0;
  }
  Check(req.field >= 1 && req.field <= kFieldCount && IsKnownAction(req.action));
  const std::variant<BatchPlan, Message> plan = PlanBatchRequest(req, kCount);
  if (!std::holds_alternative<BatchPlan>(plan)) return 0;

  const UserRecord old_user = user;
  const IndexRecord old_entry = entry;
  ApplyAction(std::get<BatchPlan>(plan).change, user, entry);
  for (size_t at = 0; at < user.bytes.size(); ++at)
    if (user.bytes[at] != old_user.bytes[at]) Check(InField(req.field, at));
  for (size_t at = 0; at < entry.bytes.size(); ++at) {
    if (entry.bytes[at] == old_entry.bytes[at]) continue;
    Check((req.field == 1 && InEntryMember(im::name, at)) ||
          (req.field == 3 && InEntryMember(im::handle, at)));
  }
  return 0;
}
