// What the flush reads of the text selection: the events state's anchor and
// focus, and the text runs built from the same text rows the selection is
// held in, so that every offset means the same byte in both.
#include <algorithm>

#include "events/text_rows.h"
#include "renderer/input_services.h"
#include "renderer/renderer.h"

namespace renderer {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A row starts a new line when it comes from another block or when its
// vertical middle lies outside the previous row's box.
bool starts_line(const events::TextRow& previous, const events::TextRow& row) {
  if (row.block != previous.block) return true;
  const float middle = row.y + row.height / 2;
  return middle < previous.y || middle >= previous.y + std::max(previous.height, 1.0f);
}

std::vector<remote::TextRun> flush_text_runs(const std::vector<events::TextRow>& rows) {
  std::vector<remote::TextRun> runs;
  runs.reserve(rows.size());
  std::int64_t line = 0;
  const events::TextRow* previous = nullptr;
  for (const events::TextRow& row : rows) {
    remote::TextRun run;
    run.text = row.text;
    run.node = static_cast<std::uint64_t>(row.node_id);
    run.offset = row.start;
    run.left = row.x;
    run.width = row.width;
    run.text_flag = true;
    if (previous && starts_line(*previous, row)) {
      ++line;
      // The next piece of a word broken over lines joins it without a separator.
      run.no_separator = row.node_id == previous->node_id && row.start == previous->start + previous->text.size() &&
                         !row.line_break && !previous->line_break && !row.text.empty() && !previous->text.empty() &&
                         !is_space(row.text.front()) && !is_space(previous->text.back());
    }
    run.line = line;
    runs.push_back(std::move(run));
    previous = &row;
  }
  return runs;
}

}  // namespace

remote::RendererFlushState& Renderer::flush_state() {
  const events::EventsState& e = input_.events;
  flush_.anchor = {static_cast<std::uint64_t>(e.anchor.node), e.anchor.offset};
  flush_.focus = {static_cast<std::uint64_t>(e.focus.node), e.focus.offset};
  if (!flush_.refresh_text_runs)
    flush_.refresh_text_runs = [this](std::vector<remote::TextRun>& runs) {
      events::refresh_text_rows(input_.events, *input_services_);
      runs = flush_text_runs(input_.events.rows);
    };
  return flush_;
}

}  // namespace renderer
