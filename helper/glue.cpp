/*
 * Runs a widget's jobs one at a time on whichever thread posts first, and gives those jobs short,
 * locked access to the shared record. Work posted meanwhile is queued and drained by that thread,
 * which also tears down the rendering state if the glue was closed during the run.
 */
#include "helper/glue.h"

namespace helper {

void post_glue_job(GlueState& glue, GlueJob job) {
  GlueContext& context = *glue.context;
  GlueShared& shared = *context.shared;
  {
    std::lock_guard lock(shared.lock);
    if (shared.running) {
      // A job that posts another job also ends up here, so the new one waits its turn and the
      // state lock is not taken twice by one thread.
      shared.queue.push_back(std::move(job));
      return;
    }
    shared.running = true;
  }
  std::lock_guard state_lock(glue.lock);
  job(context, glue);
  // Finding the queue empty and clearing the running flag happen under one
  // hold of the lock, so a job queued meanwhile is never left behind.
  std::deque<GlueJob> left;
  bool closed = false;
  for (;;) {
    GlueJob next;
    {
      std::lock_guard lock(shared.lock);
      if (shared.closed || shared.queue.empty()) {
        closed = shared.closed;
        // Jobs left over at a close are not run; they are destroyed later, outside the shared
        // lock.
        left.swap(shared.queue);
        shared.running = false;
        break;
      }
      next = std::move(shared.queue.front());
      shared.queue.pop_front();
    }
    next(context, glue);
  }
  if (closed) {
    glue.cursor_document.reset();
    glue.rendering.reset();
  }
}

bool glue_healthy(GlueShared& shared) {
  std::lock_guard lock(shared.lock);
  return !shared.failed && !shared.closed;
}

void send_to_client(GlueShared& shared, std::string_view bytes) {
  std::shared_ptr<sandbox::ClientChannel> client;
  {
    std::lock_guard lock(shared.lock);
    if (shared.closed) return;
    client = shared.client;
  }
  if (client) client->send(bytes);
}

std::int32_t layout_count(const GlueState& glue) {
  return glue.rendering ? glue.rendering->fields().layout_count : 0;
}

std::uint32_t content_generation(const GlueState& glue) {
  if (!glue.rendering) return 0;
  const RenderingFields& f = glue.rendering->fields();
  // Unsigned subtraction wraps instead of overflowing; 5 layouts and 2 passes give 3.
  return static_cast<std::uint32_t>(f.layout_count) - static_cast<std::uint32_t>(f.pass_count);
}

const std::string* record_type(const JsonValue& record) {
  const JsonValue* type = sandbox::json_object_get(record, "type");
  return type ? type->if_string() : nullptr;
}

}  // namespace helper
