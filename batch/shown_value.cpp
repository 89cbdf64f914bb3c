/*
 * Picks a field's text by its kind, with formatters of their own for forwarding and macros.
 */
#include "batch/shown_value.h"

#include "base/ascii.h"
#include "base/safe_text.h"
#include "userdb/fields.h"
#include "userdb/format.h"

std::string ShownValue(const UserRecord& user, int field, const NetworkTable& networks) {
  const FieldInfo& info = Field(field);
  // Returns before a formatter reads the record, so the stored password never enters the text.
  if (field == kPasswordField) return std::string(kPasswordMask);
  if (info.kind == FieldKind::kForwarding) {
    return Trim(ForwardingText(user, networks.Name(static_cast<int>(GetInt(user, um::fwdtonet)))));
  }
  if (info.kind == FieldKind::kMacro) return Trim(MacroText(user, info.member));
  return Trim(FieldValueText(user, field));
}
