/*
 * Turns untrusted JSON into typed wallet requests and writes those requests back as JSON text.
 * check_sign_data and check_send_transaction refuse the whole request at the first bad part, and
 * nothing is repaired or silently dropped except null optional members. encode_wallet_request does
 * no checking of its own: it relies on the fields that the checks filled in, and builds fresh JSON
 * from them, so the input's member order and duplicates do not reach the output.
 */
#include "widget-sandbox/sdk_policy/wallet_checks.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "widget-sandbox/sdk_policy/sdk_checks.h"
#include "widget-sandbox/sdk_policy/viewer_fields.h"

namespace sandbox {
namespace {

constexpr std::size_t kMaxMessages = 255;
constexpr std::size_t kAttachmentBound = 8192;       // one payload or state-init
constexpr std::size_t kAttachmentsBound = 65'536;    // all of a transaction's
// The bound is itself accepted.
constexpr double kLatestValidUntil = 4'294'967'295;  // 2^32 - 1

// Takes the standard and the URL-safe alphabet, even mixed in one text. "=" is left out, so
// padding is the caller's concern.
bool base64_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '-' || c == '_';
}

// Only these member names.
bool members_within(const JsonValue::Object& members, std::initializer_list<std::string_view> names) {
  // Says nothing of missing or repeated members: an empty object passes, so required members need
  // their own test.
  return std::all_of(members.begin(), members.end(), [&](const JsonEntry& e) {
    return std::find(names.begin(), names.end(), e.key) != names.end();
  });
}

// A string of 1 to limit bytes of valid UTF-8 without a NUL byte.
std::optional<std::string> checked_text(const JsonValue* value, std::size_t limit) {
  // A null pointer stands for a missing member, which lets callers hand over a lookup's result
  // directly.
  const std::string* text = value != nullptr ? value->if_string() : nullptr;
  if (text == nullptr || text->empty() || text->size() > limit || text->find('\0') != std::string::npos ||
      !valid_utf8(*text))
    return std::nullopt;
  return *text;
}

// 1 to limit bytes of either Base64 alphabet, then at most two "=" (never only "=").
std::optional<std::string> base64_text(const JsonValue* value, std::size_t limit) {
  const std::string* text = value != nullptr ? value->if_string() : nullptr;
  if (text == nullptr || text->empty() || text->size() > limit) return std::nullopt;
  // body is the length without padding. For "ab==" it goes from 4 to 2; for "ab===" it stops at 3,
  // so the "=" still inside fails the alphabet test; for "==" it reaches 0. The total length need
  // not be a multiple of four, so "cd" passes.
  std::size_t body = text->size();
  while (body > 0 && (*text)[body - 1] == '=' && text->size() - body < 2) --body;
  if (body == 0 || !std::all_of(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(body), base64_byte))
    return std::nullopt;
  return *text;
}

// Narrower than the test for "from": a raw address fails here by its length and its ":".
bool valid_address(const std::string& text) {
  return text.size() == 48 && std::all_of(text.begin(), text.end(), base64_byte);
}

// 1 to 37 digits, no leading zero but the single "0".
bool valid_amount(const std::string& text) {
  // 37 digits are more than a 64-bit integer holds, which is why an amount stays text throughout.
  if (text.empty() || text.size() > 37 || (text.size() > 1 && text[0] == '0')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes null equal to absent for optional members. Required members are looked up directly
// instead, so a null there fails the type test.
const JsonValue* present(const JsonValue& object, std::string_view key) {
  const JsonValue* v = json_object_get(object, key);
  return v != nullptr && !v->is_null() ? v : nullptr;
}

std::optional<TransactionMessage> check_message(const JsonValue& value) {
  const JsonValue::Object* members = value.if_object();
  if (members == nullptr || !members_within(*members, {"address", "amount", "payload", "stateInit"}))
    return std::nullopt;
  const JsonValue* address = json_object_get(value, "address");
  const JsonValue* amount = json_object_get(value, "amount");
  // The order matters: each pointer and type is tested before as_string is called.
  if (address == nullptr || !address->is_string() || !valid_address(address->as_string()) || amount == nullptr ||
      !amount->is_string() || !valid_amount(amount->as_string()))
    return std::nullopt;
  TransactionMessage message{address->as_string(), amount->as_string(), std::nullopt, std::nullopt};
  // Each key is paired with the address of the field it fills, so both attachments follow the same
  // rule.
  for (auto [key, out] : {std::pair{"payload", &message.payload}, std::pair{"stateInit", &message.state_init}}) {
    const JsonValue* v = present(value, key);
    if (v == nullptr) continue;
    *out = base64_text(v, kAttachmentBound);
    // An attachment that is present but malformed refuses the message; it is not treated as
    // absent.
    if (!*out) return std::nullopt;
  }
  return message;
}

}  // namespace

std::optional<SignDataRequest> check_sign_data(const JsonValue& value) {
  const JsonValue::Object* members = value.if_object();
  const JsonValue* type = json_object_get(value, "type");
  if (members == nullptr || type == nullptr || !type->is_string()) return std::nullopt;
  SignDataRequest request;
  request.type = type->as_string();
  // Each kind has its own list of names, so a member that belongs to another kind, such as "bytes"
  // beside "text", refuses the request. Kinds are compared exactly, so "Text" is unknown.
  if (request.type == "text") {
    if (!members_within(*members, {"type", "network", "from", "text"})) return std::nullopt;
    // The assignment inside the condition stores the checked text and tests it at once; an empty
    // result means refusal.
    if (!(request.text = checked_text(json_object_get(value, "text"), 4096))) return std::nullopt;
  } else if (request.type == "binary") {
    if (!members_within(*members, {"type", "network", "from", "bytes"})) return std::nullopt;
    if (!(request.bytes = base64_text(json_object_get(value, "bytes"), 4096))) return std::nullopt;
  } else if (request.type == "cell") {
    if (!members_within(*members, {"type", "network", "from", "schema", "cell"})) return std::nullopt;
    if (!(request.schema = checked_text(json_object_get(value, "schema"), 1024))) return std::nullopt;
    if (!(request.cell = base64_text(json_object_get(value, "cell"), 4096))) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // May fill network before failing on from, which does no harm as the request is then discarded.
  if (!check_wallet_network_and_from(value, request.network, request.from)) return std::nullopt;
  return request;
}

std::optional<SendTransactionRequest> check_send_transaction(const JsonValue& value) {
  const JsonValue::Object* members = value.if_object();
  if (members == nullptr || !members_within(*members, {"from", "network", "messages", "valid_until"}))
    return std::nullopt;
  SendTransactionRequest request;
  if (const JsonValue* until = present(value, "valid_until")) {
    // Null unless the member is a number, so "1" as a string is refused.
    const double* n = until->if_number();
    // A finite whole number in range; only then is it converted.
    if (n == nullptr || !std::isfinite(*n) || std::trunc(*n) != *n || *n < 1 || *n > kLatestValidUntil)
      return std::nullopt;
    // Converting a double that is out of the integer's range is undefined behaviour, so the tests
    // above must come first. They turn away 0, 1.5 and 4294967296.
    request.valid_until = static_cast<std::uint64_t>(*n);
  }
  if (!check_wallet_network_and_from(value, request.network, request.from)) return std::nullopt;
  const JsonValue* messages = json_object_get(value, "messages");
  const JsonValue::Array* list = messages != nullptr ? messages->if_array() : nullptr;
  // The count is settled before any message is checked, which bounds the work of the loop.
  if (list == nullptr || list->empty() || list->size() > kMaxMessages) return std::nullopt;
  std::size_t attached = 0;
  for (const JsonValue& element : *list) {
    std::optional<TransactionMessage> message = check_message(element);
    if (!message) return std::nullopt;
    // Counts the Base64 text, padding included, not the decoded bytes; a missing attachment adds
    // 0.
    attached += message->payload.value_or("").size() + message->state_init.value_or("").size();
    request.messages.push_back(std::move(*message));
  }
  // Testing after the loop is enough: 255 messages with two attachments of 8192 bytes come to
  // 4,177,920, far from overflowing the sum.
  if (attached > kAttachmentsBound) return std::nullopt;
  return request;
}

std::string encode_wallet_request(const WalletRequest& request) {
  JsonValue params = JsonValue::object();
  // An absent field is left out of the object rather than written as null.
  auto put = [&params](std::string_view key, const std::optional<std::string>& text) {
    if (text) json_set_text(params, key, *text);
  };
  const char* method;
  // The order of the calls below is the order of members in the text, which the tests compare
  // exactly.
  if (const auto* sign = std::get_if<SignDataRequest>(&request)) {
    method = "signData";
    json_set_text(params, "type", sign->type);
    // A checked request has only its own kind's fields set, so one sequence of calls serves all
    // three kinds.
    put("text", sign->text);
    put("bytes", sign->bytes);
    put("schema", sign->schema);
    put("cell", sign->cell);
    put("network", sign->network);
    put("from", sign->from);
  } else {
    const auto& send = std::get<SendTransactionRequest>(request);
    method = "sendTransaction";
    // Exact, since a checked value is at most 2^32 - 1 and a double holds every whole number of
    // that size.
    if (send.valid_until) json_set_number(params, "valid_until", static_cast<double>(*send.valid_until));
    put("network", send.network);
    put("from", send.from);
    JsonValue messages = JsonValue::array();
    for (const TransactionMessage& m : send.messages) {
      JsonValue message = JsonValue::object();
      json_set_text(message, "address", m.address);
      json_set_text(message, "amount", m.amount);
      if (m.payload) json_set_text(message, "payload", *m.payload);
      if (m.state_init) json_set_text(message, "stateInit", *m.state_init);
      json_array_push(messages, std::move(message));
    }
    json_set_value(params, "messages", std::move(messages));
  }
  // The result is an array of three: the number 1, the method's name and its parameters.
  JsonValue out = JsonValue::array();
  json_array_push(out, JsonValue(1.0));
  json_array_push(out, JsonValue(method));
  json_array_push(out, std::move(params));
  return json_to_string(out);
}

}  // namespace sandbox
