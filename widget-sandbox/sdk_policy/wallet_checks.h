// The strict schema of the two wallet requests a widget may make, signing
// data and sending a transaction, and the JSON text that carries a checked
// request to the client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "widget-sandbox/json/json.h"

namespace sandbox {

// type "text" carries text; "binary" bytes; "cell" schema and cell.
struct SignDataRequest {
  std::string type;
  std::optional<std::string> text, bytes, schema, cell, network, from;
};
struct TransactionMessage {
  std::string address, amount;
  std::optional<std::string> payload, state_init;
};
struct SendTransactionRequest {
  std::optional<std::uint64_t> valid_until;
  std::optional<std::string> network, from;
  std::vector<TransactionMessage> messages;
};
using WalletRequest = std::variant<SignDataRequest, SendTransactionRequest>;

// None for anything outside the schema.
std::optional<SignDataRequest> check_sign_data(const JsonValue& value);
std::optional<SendTransactionRequest> check_send_transaction(const JsonValue& value);
// [1, method, parameters] with the parameters' members in their fixed order.
std::string encode_wallet_request(const WalletRequest& request);

}  // namespace sandbox
