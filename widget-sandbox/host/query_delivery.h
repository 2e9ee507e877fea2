// The one way an answer reaches the widget's waiting layout query: the
// renderer's result, the dead answer of a host going away, or an error the
// host decides on. At most one query is outstanding; an answer with none
// outstanding is discarded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

struct SharedHostRecord;

inline constexpr std::string_view kDeadQueryAnswer = "{\"error\":\"dead\"}";

// An entry of the pending-query table (under the record's query lock).
struct PendingQuery {
  std::int32_t query_id = 0;
  std::string answer = "null";
  std::optional<std::string> answer_bytes;
  double time_at_answer = 0;
  bool answered = false;
};

// Any thread.
void deliver_query_answer(SharedHostRecord& record, std::string_view answer, std::optional<std::string> bytes);

}  // namespace sandbox
