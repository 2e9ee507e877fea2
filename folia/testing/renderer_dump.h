// The renderer-side options of folia-doc-dump: the document built and laid
// out as the renderer builds it, then node-map, selector, style, pointer and
// cursor questions, one line each.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "folia/document/document.h"

namespace folia::testing {

struct RendererQuery {
  std::string kind;               // the option without its dashes
  std::vector<std::string> args;  // its values as given
};

// The lines of an element's style snapshot ("# snapshot #<id>" first); the
// builder sits above the layout engine, so the tool hands it in.
using SnapshotDump = std::function<std::string(Document&, DocumentContainerHandle&, std::uint64_t element)>;

struct RendererOptions {
  bool renderer = false, node_map = false, text_runs = false, viewport_units = false;
  std::optional<std::uint64_t> box_limit;
  std::vector<RendererQuery> queries;  // in command-line order
  SnapshotDump snapshot;               // answers --snapshot
};

// Reads one renderer option at argv[i] (advancing i past its values).
// Answers false when argv[i] is not one; `error` is set for a bad value.
bool read_renderer_option(int argc, char** argv, int& i, RendererOptions& o, std::string& error);

// Builds the render tree, lays the document out at the container's size
// (the box limit replaced when given), indexes the node ids and answers
// every query.
std::string run_renderer_queries(Document& doc, DocumentContainerHandle& handle, const std::string& html,
                                 const std::string& sheet, float width, float height, float dpr,
                                 const RendererOptions& o);

}  // namespace folia::testing
