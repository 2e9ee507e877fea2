/*
 * Builds the viewer's JSON object and checks fields that SDK requests carry. The checks tell an
 * absent or null member, which is acceptable, from one of the wrong type or value, which is not.
 * check_wallet_network_and_from serves both kinds of wallet request.
 */
#include "widget-sandbox/sdk_policy/viewer_fields.h"

#include <algorithm>

namespace sandbox {
namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool address_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '/' || c == '_';
}

// The 48-character text form, or a workchain ("0" or "-1"), ":" and 64 hexadecimal digits.
bool valid_sender(std::string_view text) {
  // The forms cannot be confused: a raw address has 66 or 67 characters, never 48.
  if (text.size() == 48) return std::all_of(text.begin(), text.end(), address_byte);
  std::string_view account;
  if (text.starts_with("0:"))
    account = text.substr(2);
  else if (text.starts_with("-1:"))
    account = text.substr(3);
  else
    return false;
  return account.size() == 64 && std::all_of(account.begin(), account.end(), hex_digit);
}

}  // namespace

JsonValue viewer_to_json(const ViewerRecord& viewer) {
  JsonValue out = JsonValue::object();
  json_set_integer(out, "id", viewer.id);
  if (viewer.first_name) json_set_text(out, "first_name", *viewer.first_name);
  if (viewer.last_name) json_set_text(out, "last_name", *viewer.last_name);
  if (viewer.username) json_set_text(out, "username", *viewer.username);
  // A false flag is left out, not written as false.
  if (viewer.is_premium) json_set_bool(out, "is_premium", true);
  return out;
}

JsonValue& json_set_integer(JsonValue& value, std::string_view key, std::int64_t n) {
  // A double holds whole numbers exactly up to a magnitude of 2^53.
  return json_set_number(value, key, static_cast<double>(n));
}

int request_options_wallet(const JsonValue& options) {
  const JsonValue::Object* members = options.if_object();
  if (members == nullptr) return 2;
  // One foreign key spoils the whole object, so {"wallet":true,"x":1} gives 2, while {} and
  // {"wallet":null} give 0.
  for (const JsonEntry& e : *members)
    if (e.key != "wallet") return 2;
  const JsonValue* wallet = json_object_get(options, "wallet");
  if (wallet == nullptr || wallet->is_null()) return 0;
  if (const bool* flag = wallet->if_bool()) return *flag ? 1 : 0;
  return 2;
}

bool check_wallet_network_and_from(const JsonValue& params, std::optional<std::string>& network,
                                   std::optional<std::string>& from) {
  // An absent or null member leaves its output as the caller passed it.
  if (const JsonValue* n = json_object_get(params, "network"); n != nullptr && !n->is_null()) {
    const std::string* text = n->if_string();
    // The network must be a string; the JSON number -239 is refused.
    if (text == nullptr || (*text != "-239" && *text != "-3")) return false;
    network = *text;
  }
  // By now network may be written, and it stays so even if the sender is refused.
  if (const JsonValue* f = json_object_get(params, "from"); f != nullptr && !f->is_null()) {
    const std::string* text = f->if_string();
    if (text == nullptr || !valid_sender(*text)) {
      from.reset();
      return false;
    }
    from = *text;
  }
  return true;
}

}  // namespace sandbox
