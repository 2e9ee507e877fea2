#include "updater/text.h"

#include <array>

namespace updater {

std::u16string utf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      if (i + len > s.size()) {
        len = 1;
      } else {
        cp = c & (0x7F >> len);
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
          auto cc = static_cast<unsigned char>(s[i + k]);
          if ((cc & 0xC0) != 0x80) {
            ok = false;
            break;
          }
          cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          cp = 0xFFFD;
          len = 1;
        }
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string utf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {

char16_t foldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Accumulates decimal digits in 64 bits; false on an empty text, a non-digit
// or an overflow past 2^64 - 1.
bool parseDecimal64(std::u16string_view text, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    uint64_t digit = c - u'0';
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

}  // namespace

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

std::u16string formatDecimal64(uint64_t value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::array<char16_t, 24> buf{};
  size_t pos = buf.size();
  while (value >= 100) {
    auto pair = static_cast<size_t>(value % 100) * 2;
    value /= 100;
    buf[--pos] = static_cast<char16_t>(kPairs[pair + 1]);
    buf[--pos] = static_cast<char16_t>(kPairs[pair]);
  }
  if (value >= 10) {
    auto pair = static_cast<size_t>(value) * 2;
    buf[--pos] = static_cast<char16_t>(kPairs[pair + 1]);
    buf[--pos] = static_cast<char16_t>(kPairs[pair]);
  } else {
    buf[--pos] = static_cast<char16_t>(u'0' + value);
  }
  return std::u16string(buf.data() + pos, buf.size() - pos);
}

std::u16string formatDecimal(uint32_t value) { return formatDecimal64(value); }

bool parseProcessId(std::u16string_view pidText, std::u16string_view timeText, uint32_t& pid,
                    uint64_t& creationTime) {
  uint64_t p = 0;
  uint64_t t = 0;
  if (!parseDecimal64(pidText, p) || p == 0 || p > 0xFFFFFFFFull) return false;
  if (!parseDecimal64(timeText, t) || t == 0) return false;
  pid = static_cast<uint32_t>(p);
  creationTime = t;
  return true;
}

bool isAbsolutePath(std::u16string_view path) {
  if (path.size() >= 3 && ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
      path[1] == u':' && isSeparator(path[2])) {
    return true;
  }
  return !path.empty() && isSeparator(path[0]);
}

std::u16string canonicalizePath(std::u16string_view path) {
  // The root that ".." cannot climb above.
  size_t rootLen = 0;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // \\server\share\ : the root covers server and share.
    size_t i = 2;
    int parts = 0;
    while (i < path.size() && parts < 2) {
      while (i < path.size() && !isSeparator(path[i])) ++i;
      ++parts;
      if (i < path.size()) ++i;
    }
    rootLen = i;
  } else if (path.size() >= 2 && path[1] == u':') {
    rootLen = (path.size() >= 3 && isSeparator(path[2])) ? 3 : 2;
  } else if (!path.empty() && isSeparator(path[0])) {
    rootLen = 1;
  }
  std::u16string root(path.substr(0, rootLen));
  std::vector<std::u16string_view> segments;
  std::u16string_view rest = path.substr(rootLen);
  bool trailing = !rest.empty() && isSeparator(rest.back());
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::u16string_view seg = rest.substr(start, end - start);
    if (seg == u".") {
      if (end == rest.size()) trailing = true;
    } else if (seg == u"..") {
      if (!segments.empty()) segments.pop_back();
      if (end == rest.size()) trailing = true;
    } else if (!seg.empty()) {
      segments.push_back(seg);
    }
    if (end >= rest.size()) break;
    start = end + 1;
  }
  std::u16string out = root;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i) out.push_back(u'\\');
    out.append(segments[i]);
  }
  if (trailing && !segments.empty()) out.push_back(u'\\');
  return out;
}

std::u16string expandEnvironment(std::u16string_view text,
                                 const std::function<bool(const std::u16string&, std::u16string&)>& lookup,
                                 size_t& required) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == u'%') {
      size_t close = text.find(u'%', i + 1);
      if (close != std::u16string_view::npos && close > i + 1) {
        std::u16string name(text.substr(i + 1, close - i - 1));
        std::u16string value;
        if (lookup(name, value)) {
          out += value;
          i = close + 1;
          continue;
        }
        // Not set: the name stays as written, and its closing % may open the next name.
        out.append(text.substr(i, close - i));
        i = close;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  required = out.size() + 1;
  return out;
}

std::vector<std::u16string> splitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> words;
  size_t i = 0;
  const size_t n = line.size();
  while (true) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= n) break;
    std::u16string word;
    bool quoted = false;
    while (i < n) {
      char16_t c = line[i];
      if (c == u'\\') {
        size_t count = 0;
        while (i < n && line[i] == u'\\') {
          ++count;
          ++i;
        }
        if (i < n && line[i] == u'"') {
          word.append(count / 2, u'\\');
          if (count % 2 == 1) {
            word.push_back(u'"');
            ++i;
          }
        } else {
          word.append(count, u'\\');
        }
        continue;
      }
      if (c == u'"') {
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          word.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == u' ' || c == u'\t')) break;
      word.push_back(c);
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::u16string quoteArgument(std::u16string_view value) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : value) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

bool isPlainFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c == u'\\' || c == u'/' || c == u':') return false;
  }
  // Device names are reserved with any extension ("nul.txt") and trailing blanks or dots.
  std::u16string_view stem = name.substr(0, name.find(u'.'));
  while (!stem.empty() && stem.back() == u' ') stem.remove_suffix(1);
  static constexpr std::u16string_view kDevices[] = {u"con", u"prn", u"aux", u"nul"};
  for (auto d : kDevices) {
    if (equalsIgnoreCase(stem, d)) return false;
  }
  if (stem.size() == 4 && stem[3] >= u'1' && stem[3] <= u'9' &&
      (equalsIgnoreCase(stem.substr(0, 3), u"com") || equalsIgnoreCase(stem.substr(0, 3), u"lpt"))) {
    return false;
  }
  return true;
}

}  // namespace updater
