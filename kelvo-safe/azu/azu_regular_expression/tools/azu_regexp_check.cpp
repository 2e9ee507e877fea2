// Runs the regular-expression check.
//
//   azu_regexp_check PATTERN [FLAGS]          one pattern (UTF-8 argument text)
//   azu_regexp_check --hex HEXBYTES [FLAGS]   the pattern as WTF-8 bytes in hex
//   azu_regexp_check --corpus FILE.jsonl [--expected FILE]
//
// One pattern prints `ok` (exit 0), or the diagnostic as `error:`, `labels:`
// and `help:` lines (exit 1). Without FLAGS there is no flags text at all; an
// empty FLAGS argument is an empty text. The corpus mode checks every
// distinct (pattern, flags) pair of recorded JSON lines ("p", "f", and "r",
// "SyntaxError" for a refused pattern) and exits 1 when a verdict differs
// from the recorded one outside the expected list (lines of JSON-quoted
// pattern, TAB, flags, TAB, reason). Usage errors exit 2.
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/azu/azu_regular_expression/parser/pattern_parser/pattern_parser_impl.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace kelvo::azu;

int usage() {
  std::fprintf(stderr,
               "usage: azu_regexp_check PATTERN [FLAGS]\n"
               "       azu_regexp_check --hex HEXBYTES [FLAGS]\n"
               "       azu_regexp_check --corpus FILE.jsonl [--expected FILE]\n");
  return 2;
}

DiagPtr check(std::string_view pattern, std::optional<std::string_view> flags) {
  auto result = regexp::regexp_literal_parse_pattern({pattern, flags, 0, 0});
  if (auto* d = std::get_if<DiagPtr>(&result)) return std::move(*d);
  return nullptr;
}

int check_one(std::string_view pattern, std::optional<std::string_view> flags) {
  DiagPtr d = check(pattern, flags);
  if (!d) {
    std::printf("ok\n");
    return 0;
  }
  std::string out = "error: ";
  out += d->text();
  out += "\nlabels: ";
  if (d->labels) {
    for (std::size_t i = 0; i < d->labels->size(); ++i) {
      const DiagnosticLabel& l = (*d->labels)[i];
      if (i) out += ", ";
      out += std::to_string(l.offset) + ".." + std::to_string(l.offset + l.length);
    }
  }
  out += "\nhelp: ";
  if (d->help) out += d->help->view();
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 1;
}

// Hex digits to bytes; false on an odd count or a non-hex character.
bool decode_hex(std::string_view hex, std::string& out) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (hex.size() % 2) return false;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
  }
  return true;
}

// A JSON string: quotes, backslashes, control characters and lone surrogates
// escaped, everything else as it is.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  char buf[8];
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += char(b);
    } else if (b < 0x20) {
      std::snprintf(buf, sizeof buf, "\\u%04x", b);
      out += buf;
    } else if (b == 0xED && i + 2 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0) {
      unsigned unit = 0xD000 | ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                      (static_cast<unsigned char>(text[i + 2]) & 0x3F);
      std::snprintf(buf, sizeof buf, "\\u%04x", unit);
      out += buf;
      i += 2;
    } else {
      out += char(b);
    }
  }
  return out + "\"";
}

int check_corpus(const std::string& path, const std::string& expected_path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "azu_regexp_check: cannot read %s\n", path.c_str());
    return 2;
  }
  // Pattern and flags, in first-seen order, with the recorded verdict.
  std::vector<std::pair<std::string, std::string>> order;
  std::map<std::pair<std::string, std::string>, bool> refused;
  std::string line;
  std::size_t line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (line.empty()) continue;
    auto v = sandbox::json_parse(line, sandbox::kJsonDepthLimit, true);
    const sandbox::JsonValue* p = v ? sandbox::json_object_get(*v, "p") : nullptr;
    const sandbox::JsonValue* f = v ? sandbox::json_object_get(*v, "f") : nullptr;
    const sandbox::JsonValue* r = v ? sandbox::json_object_get(*v, "r") : nullptr;
    if (!p || !f || !r || !p->is_string() || !f->is_string()) {
      std::fprintf(stderr, "azu_regexp_check: %s:%zu: not a corpus line\n", path.c_str(), line_number);
      return 2;
    }
    auto key = std::make_pair(p->as_string(), f->as_string());
    if (refused.emplace(key, r->is_string() && r->as_string() == "SyntaxError").second) order.push_back(key);
  }
  std::set<std::pair<std::string, std::string>> listed;
  if (!expected_path.empty()) {
    std::ifstream ex(expected_path, std::ios::binary);
    if (!ex) {
      std::fprintf(stderr, "azu_regexp_check: cannot read %s\n", expected_path.c_str());
      return 2;
    }
    while (std::getline(ex, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::size_t tab = line.find('\t');
      std::size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
      auto pattern = tab == std::string::npos ? std::nullopt : sandbox::json_parse(line.substr(0, tab),
                                                                                   sandbox::kJsonDepthLimit, true);
      if (!pattern || !pattern->is_string() || tab2 == std::string::npos) {
        std::fprintf(stderr, "azu_regexp_check: %s: bad line: %s\n", expected_path.c_str(), line.c_str());
        return 2;
      }
      listed.insert({pattern->as_string(), line.substr(tab + 1, tab2 - tab - 1)});
    }
  }
  std::size_t agree = 0, differ = 0, unexpected = 0;
  std::string report;
  for (const auto& key : order) {
    const auto& [pattern, flags] = key;
    DiagPtr d = check(pattern, flags.empty() ? std::nullopt : std::optional<std::string_view>(flags));
    if (!d == !refused[key]) {
      ++agree;
      continue;
    }
    ++differ;
    bool known = listed.count(key) != 0;
    if (!known) ++unexpected;
    report += known ? "differ (listed): " : "differ: ";
    report += quoted(pattern) + " " + flags + " recorded=" + (refused[key] ? "refused" : "accepted") + " check=";
    report += d ? "refused: " + std::string(d->text()) : std::string("accepted");
    report += '\n';
  }
  std::printf("%zu agree, %zu differ\n", agree, differ);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return unexpected ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  if (args[0] == "--corpus") {
    if (args.size() == 2) return check_corpus(args[1], "");
    if (args.size() == 4 && args[2] == "--expected") return check_corpus(args[1], args[3]);
    return usage();
  }
  std::string pattern;
  std::size_t next = 1;
  if (args[0] == "--hex") {
    if (args.size() < 2 || !decode_hex(args[1], pattern)) return usage();
    next = 2;
  } else if (!args[0].empty() && args[0][0] == '-' && args[0].size() > 1 && args[0][1] == '-') {
    return usage();
  } else {
    pattern = args[0];
  }
  if (args.size() > next + 1) return usage();
  std::optional<std::string_view> flags;
  if (args.size() == next + 1) flags = args[next];
  return check_one(pattern, flags);
}
