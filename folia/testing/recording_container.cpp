/*
 * Answers a document's questions from public fields that a test fills in beforehand, and turns its
 * notices into text lines appended to calls. Nothing here empties calls, so a test that wants the
 * lines of one step must clear it first. Texts from the page go through quote_text, which keeps a
 * line break in them from splitting a record.
 */
#include "folia/testing/recording_container.h"

#include "folia/css/declaration.h"

namespace folia::testing {

std::string RecordingContainer::import_css(std::string_view url, std::string& base_url) {
  // Recorded before the lookup, so a url missing from imports still leaves its line; base_url is
  // then left as the caller passed it.
  calls.push_back("import " + quote_text(url));
  auto it = imports.find(std::string(url));
  if (it == imports.end()) return {};
  base_url = it->second.second;
  return it->second.first;
}

MediaFeatures RecordingContainer::get_media_features() const {
  MediaFeatures m;
  m.width = m.device_width = width;
  m.height = m.device_height = height;
  // A dpr of 1 answers 96 and a dpr of 2 answers 192.
  m.resolution = 96 * dpr;
  return m;
}

bool RecordingContainer::accept_declaration(std::string_view name, const CssTokens& value) const {
  return widget_declaration_allowed(default_sheet_mode, name, value);
}

bool RecordingContainer::element_allowed(std::string_view tag_as_written, bool, const std::map<std::string, std::string>&) {
  // Compares the tag exactly as written, so refusing svg does not refuse SVG.
  return refused_tags.find(tag_as_written) == refused_tags.end();
}

void RecordingContainer::report_limit(std::string_view name, std::uint32_t parent, std::uint32_t child,
                                      std::uint64_t bytes) {
  std::string line = "report_limit " + std::string(name);
  // The numbers appear all three or not at all: 0, 7 and 0 are written as 0 7 0, while three zeros
  // leave the name alone.
  if (parent || child || bytes) {
    line += " " + std::to_string(parent) + " " + std::to_string(child) + " " + std::to_string(bytes);
  }
  calls.push_back(std::move(line));
}

void RecordingContainer::set_base_url(std::optional<std::string_view> href) {
  calls.push_back(href ? "base " + quote_text(*href) : std::string("base none"));
}

void RecordingContainer::set_caption(std::string_view text) { calls.push_back("caption " + quote_text(text)); }

void RecordingContainer::link_element(std::uint32_t element) { calls.push_back("link #" + std::to_string(element)); }

void RecordingContainer::notify_hover(std::optional<std::uint32_t> element, bool leaving) {
  calls.push_back("hover " + (element ? "#" + std::to_string(*element) : std::string("none")) +
                  (leaving ? " leaving" : ""));
}

void RecordingContainer::set_cursor(std::string_view cursor) { calls.push_back("cursor " + quote_text(cursor)); }

// Every element asks for its list image, mostly with an empty name; only
// named images are recorded.
void RecordingContainer::load_image(std::string_view name, std::string_view, bool) {
  if (!name.empty()) calls.push_back("load_image " + quote_text(name));
}

void RecordingContainer::set_default_sheet_mode(bool on) { default_sheet_mode = on; }

}  // namespace folia::testing
