// The tests' host and helpers.
#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "canvas/commands.h"
#include "canvas/context.h"
#include "canvas/testing/table_host.h"
#include "widget-sandbox/json/json.h"

namespace canvas::testing {

// The other canvases are the host's table.
class FakeHost : public TableHost {
 public:
  std::map<std::int64_t, CanvasContext>& others = canvases;
};

inline sandbox::JsonValue json(std::string_view text) {
  auto v = sandbox::json_parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : sandbox::JsonValue();
}

// Runs one command list and answers its records.
inline std::vector<CanvasDrawRecord> run(CanvasContext& c, CanvasHost& host, std::string_view list) {
  std::vector<CanvasDrawRecord> records;
  run_canvas_commands(c, host, json(list), records);
  return records;
}

inline std::vector<float> points(const CanvasDrawRecord& r) { return r.path.coordinates; }

}  // namespace canvas::testing
