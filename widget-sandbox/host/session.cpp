/*
 * Runs one connection from its opening frame to its shutdown on a single thread. Each step returns
 * a text that is empty to go on, and the first non-empty one ends the session and becomes its
 * result. After the opening is accepted, frames are routed strictly in the order read, to the
 * runtime table, a waiting request or the role's frame handler. Byte limits broken along the way
 * show up in the shared budget, which is looked at after each frame. Shutdown silences the stream
 * first and then closes and destroys the runtimes.
 */
#include "widget-sandbox/host/session.h"

#include <utility>

namespace sandbox {
namespace {

// Keeps the message short whatever the peer sent: 64 bytes are quoted whole, while 65 give the
// first 64 followed by three dots inside the quotes.
std::string quote_build(std::string_view text) {
  std::string q = "\"";
  if (text.size() <= kBuildQuoteBytes) {
    q.append(text);
    q += '"';
  } else {
    q.append(text.substr(0, kBuildQuoteBytes));
    q += "...\"";
  }
  return q;
}

// The first failing test of one stamp, or "".
std::string check_stamp(std::string_view name, std::string_view stamp) {
  // A stamp of exactly 4096 bytes passes, and so does an empty one.
  if (stamp.size() > kStampBound)
    return "a " + std::string(name) + " stamp of " + std::to_string(stamp.size()) + " bytes, past the bound of " +
           std::to_string(kStampBound);
  if (stamp.find('\n') != std::string_view::npos) return "a " + std::string(name) + " stamp of more than one line";
  return std::string();
}

// Checks the opening frame; "" when it is acceptable.
std::string check_opening(const SessionParams& params, const DecodedFrame& frame) {
  // Kind 32 opens a stream only where a hosting factory is set; elsewhere it is refused like any
  // other wrong first kind.
  const bool hosting = frame.kind == 32 && params.hosting_factory != nullptr;
  if (frame.kind != 1 && !hosting) return "kind " + std::to_string(frame.kind) + " first, not the opening";
  if (frame.integer != kStreamVersion)
    return "stream version " + std::to_string(frame.integer) + ", this end's is " + std::to_string(kStreamVersion);
  if (frame.strings[0] != params.version)
    return "build " + quote_build(frame.strings[0]) + ", this end's is " + quote_build(params.version);
  if (!hosting) {
    std::string failure = check_stamp("validator", frame.strings[2]);
    if (!failure.empty()) return failure;
  }
  return check_stamp("renderer", frame.strings[3]);
}

bool hosting_kind(std::uint8_t kind) {
  switch (kind) {
    case 2: case 10: case 11: case 12: case 16: case 17: case 18: case 20: case 21:
    case 33: case 34: case 35: case 36:
      return true;
    default:
      return false;
  }
}

void refuse_opening(SessionParams& params, const std::string& text) {
  const FrameField field = FrameField::string(text);
  stream_write_frame(*params.frame_writer, 0, 65, &field, 1);
}

// One frame after the opening; "" to go on.
std::string route_frame(SessionParams& params, const DecodedFrame& frame) {
  const std::uint8_t kind = frame.kind;
  const std::uint32_t id = frame.runtime_id;
  const std::string where = "kind " + std::to_string(kind) + " on runtime " + std::to_string(id);
  if (kind == 1 || kind == 32) return "kind " + std::to_string(kind) + " after the opening";
  if (params.hosting && !hosting_kind(kind)) return where + ", which a hosting stream does not take";
  if (!params.hosting && kind >= 33 && kind <= 36) return where + ", which only a hosting stream takes";
  if (kind == 2) {
    // Ids must rise strictly, so none is used twice: after 5, both 3 and 5 fail. Since last_opened
    // starts at 0, runtime 0 can never be opened; it is the id the session's own answers carry.
    if (id <= params.last_opened)
      return "kind 2 on runtime " + std::to_string(id) + ", not above the last opened runtime " +
             std::to_string(params.last_opened);
    // Retired runtimes have left the map already, so closing one makes room at once, even if the
    // reaper has yet to destroy it.
    if (params.runtimes.size() >= kLiveRuntimeLimit)
      return "kind 2 on runtime " + std::to_string(id) + ", past the limit of " + std::to_string(kLiveRuntimeLimit) +
             " live runtimes";
    open_runtime(params, id);
    params.last_opened = id;
    return std::string();
  }
  auto it = params.runtimes.find(id);
  if (it == params.runtimes.end()) {
    // An id that was skipped counts as closed too: if only 5 was opened, frames for 3 are dropped
    // and frames for 6 end the session.
    if (id > params.last_opened) return where + ", which was never opened";
    return std::string();  // a closed runtime: dropped
  }
  std::shared_ptr<RuntimeEntry> entry = it->second;
  switch (kind) {
    case 18:
      return request_probe(params, entry, frame.integer, frame.strings[0]);
    case 20:
      settle_session_outcome(entry->link->first_slot(), RequestTag::Request,
                             HostAnswer{std::string(frame.strings[0]), std::nullopt, 0.0});
      return std::string();
    case 21:
      return retire_runtime(params, id);
    default: {
      if (params.hosting) return params.hosted_frame_handler ? params.hosted_frame_handler(*entry, frame) : std::string();
      if (params.engine_frame_handler) return params.engine_frame_handler(*entry, frame);
      std::shared_ptr<ends::EngineEnd> end = entry->engine();
      return end ? end->handle_runtime_frame(frame) : std::string();
    }
  }
}

void end_session(SessionParams& params) {
  // The writer closes first so that nothing late reaches the client. All runtimes are then closed
  // before any is destroyed, which lets their waiting threads wind down together. The reaper
  // finishes its earlier jobs before the runtimes still in the map are destroyed here.
  params.frame_writer->close();
  params.stream->shutdown();
  for (auto& [id, entry] : params.runtimes) close_runtime(*entry);
  stop_reaper(params);
  for (auto& [id, entry] : params.runtimes) destroy_runtime(*entry);
  params.runtimes.clear();
}

}  // namespace

void run_session(std::string& result, SessionParams& params) {
  FrameReader reader(params.stream);
  FrameReadResult opening = stream_read_frame(reader, kOpeningBound);
  // A client that leaves before sending anything is a clean end: no refusal is written, and there
  // are no runtimes to shut down.
  if (opening.status == FrameReadResult::Status::End) {
    result.clear();
    return;
  }
  std::string failure = opening.status == FrameReadResult::Status::Failure ? std::move(opening.failure)
                                                                            : check_opening(params, opening.frame);
  if (!failure.empty()) {
    refuse_opening(params, failure);
    result = std::move(failure);
    return;
  }
  const DecodedFrame& open = opening.frame;
  params.hosting = open.kind == 32;
  params.stamps = std::make_shared<const Stamps>(
      Stamps{std::string(open.strings[1]), std::string(open.strings[2]), std::string(open.strings[3])});
  // Checked after the opening is found acceptable but before acceptance is sent, so a refusal is
  // the client's only answer and no runtime exists yet.
  if (params.lockdown != nullptr) {
    std::string refusal = params.lockdown->check();
    if (!refusal.empty()) {
      refuse_opening(params, refusal);
      result = std::move(refusal);
      return;
    }
  }
  // Must exist before the first runtime opens, because open_runtime hands it to each link.
  params.budget = std::make_shared<PeerBudget>();
  const FrameField accepted = FrameField::int64(1);
  stream_write_frame(*params.frame_writer, 0, 64, &accepted, 1);

  for (;;) {
    FrameReadResult next = stream_read_frame(reader, kFrameBound);
    if (next.status == FrameReadResult::Status::End) break;
    if (next.status == FrameReadResult::Status::Failure) {
      failure = std::move(next.failure);
      break;
    }
    failure = route_frame(params, next.frame);
    // A routing failure takes precedence; the budget is asked only when the frame itself was
    // accepted.
    if (failure.empty()) failure = params.budget->pending_failure().value_or(std::string());
    if (!failure.empty()) break;
  }
  // Picks up a limit broken on another thread after the last frame's check, which would otherwise
  // pass as a clean end.
  if (failure.empty()) failure = params.budget->pending_failure().value_or(std::string());
  end_session(params);
  result = std::move(failure);
}

}  // namespace sandbox
