/*
 * Answers operating-system calls from in-memory maps, so a scenario is built by filling those maps
 * and checked by reading them back. File methods first turn their path into the absolute key of
 * `files`; many then ask `injected` for a planted failure before they look at the tree. Opening a
 * file or process yields a number that later calls look up to find the path or process id behind
 * it. Waiting and sleeping move the `nowMs` clock forward instead of blocking. Many operations
 * also leave a line in `journal`, whose order shows what happened before what.
 */
#include "updater/platform/fake_platform.h"

#include <algorithm>
#include <cstring>

#include "updater/text.h"

namespace updater {

namespace {

// Cuts at the last backslash, without keeping it: "C:\work\a" gives "C:\work", and "C:\work" gives
// "C:". A path with no backslash has an empty parent.
std::u16string parentOf(const std::u16string& path) {
  size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
}

// True at any depth below the folder, not just for direct children. The size test comes first
// because it makes the index into `path` valid, and the backslash test keeps "C:\workshop" from
// counting as part of "C:\work".
bool isChildOf(const std::u16string& path, const std::u16string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == u'\\';
}

}  // namespace

FakePlatform::FakePlatform() {
  addDir(cwd);
  addDir(u"C:\\inst");
  // Also creates the folder of `exePath`. The member initializers have run by now, so the tree
  // starts from the default paths; a test that changes `cwd` or `exePath` later must add the new
  // entries itself.
  addFile(exePath, "updater");
  // Only these three codes have a text. For others `systemMessage` returns false until a test adds
  // them.
  messages[5] = u"Access is denied.\r\n";
  messages[32] = u"The file is in use.\r\n";
  messages[3] = u"The path is missing.\r\n";
}

// Gives the one spelling used as a key in `files` and in the failure maps. Nothing else is
// normalized: "." and ".." segments and letter case stay as written, so two spellings of one place
// are two entries.
std::u16string FakePlatform::absolute(const std::u16string& path) const {
  std::u16string p = isAbsolutePath(path) ? path : cwd + u"\\" + path;
  while (p.size() > 3 && p.back() == u'\\') p.pop_back();
  return p;
}

void FakePlatform::addDir(const std::u16string& path) {
  std::u16string p = absolute(path);
  // Walks upward and marks each level as a folder, so "C:\a\b" creates "C:\a\b" and then "C:\a".
  // It ends before the bare drive, which gets no entry here.
  while (!p.empty()) {
    files[p].directory = true;
    std::u16string parent = parentOf(p);
    if (parent.size() <= 2) break;  // "C:"
    p = parent;
  }
}

void FakePlatform::addFile(const std::u16string& path, const std::string& data) {
  std::u16string p = absolute(path);
  addDir(parentOf(p));
  // Replaces whatever entry was there, including its link flag and data. Nothing is journaled, so
  // set-up does not mix with the operations under test.
  files[p] = Node{false, false, data};
}

void FakePlatform::addLink(const std::u16string& path) {
  std::u16string p = absolute(path);
  addDir(parentOf(p));
  files[p] = Node{false, true, ""};
}

bool FakePlatform::exists(const std::u16string& path) const { return files.count(absolute(path)) != 0; }

std::string FakePlatform::fileData(const std::u16string& path) const {
  auto it = files.find(absolute(path));
  return it == files.end() ? std::string() : it->second.data;
}

// Appends to the queue, so repeated calls add up: {5} and then {0, 32} make three calls see 5,
// success and 32.
void FakePlatform::failNext(const std::string& op, const std::u16string& path, std::vector<uint32_t> codes) {
  auto& q = failNext_[{op, absolute(path)}];
  q.insert(q.end(), codes.begin(), codes.end());
}

// A second call for the same operation and path replaces the code.
void FakePlatform::failAlways(const std::string& op, const std::u16string& path, uint32_t code) {
  failAlways_[{op, absolute(path)}] = code;
}

// Returns the planted code for this call, or 0 to let the operation go on. A queued code is used
// up by the call that reads it, so each operation must ask once per call.
uint32_t FakePlatform::injected(const std::string& op, const std::u16string& absPath) {
  auto key = std::make_pair(op, absPath);
  // The queue goes before the permanent code, and a queued 0 counts as an answer: with {0} queued
  // and 5 set for always, the first call works and the second fails with 5.
  if (auto it = failNext_.find(key); it != failNext_.end() && !it->second.empty()) {
    uint32_t code = it->second.front();
    it->second.pop_front();
    return code;
  }
  if (auto it = failAlways_.find(key); it != failAlways_.end()) return it->second;
  return 0;
}

// Separates the two "not found" answers: a missing name in an existing folder is `kFileNotFound`,
// a missing folder is `kPathNotFound`.
bool FakePlatform::parentIsDir(const std::u16string& absPath) const {
  auto it = files.find(parentOf(absPath));
  return it != files.end() && it->second.directory;
}

// Builds "op a" or "op a b" in UTF-8; an empty `b` leaves out the second part with its space.
void FakePlatform::record(const std::string& op, const std::u16string& a, const std::u16string& b) {
  journal.push_back(op + " " + utf8(a) + (b.empty() ? "" : " " + utf8(b)));
}

std::vector<std::u16string> FakePlatform::logLines() const {
  std::vector<std::u16string> lines;
  for (const auto& [path, node] : files) {
    // The folder is resolved against the current `cwd`, and files in deeper subfolders match too.
    if (node.directory || !isChildOf(path, absolute(u"DebugLogs"))) continue;
    std::u16string text;
    // Decodes UTF-16 with the low byte first; an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < node.data.size(); i += 2) {
      // The casts to `uint8_t` matter where `char` is signed: without them a byte such as 0xE9
      // would become negative and set all the upper bits of the result.
      text.push_back(static_cast<char16_t>(static_cast<uint8_t>(node.data[i]) |
                                           (static_cast<uint8_t>(node.data[i + 1]) << 8)));
    }
    size_t start = 0;
    // A final line break adds no empty line: "a\nb\n" gives "a" and "b". An empty line in the
    // middle is kept, and so is a carriage return before the break.
    while (start < text.size()) {
      size_t end = text.find(u'\n', start);
      if (end == std::u16string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Stops after the first matching file, which is the lowest path in map order.
    break;
  }
  return lines;
}

// Stores the text as UTF-16 bytes, low byte first: "A" with its NUL becomes 41 00 00 00 in hex.
// Passing false for `withNul` makes a value without a terminator. The key is created when it is
// absent.
void FakePlatform::setStringValue(const std::u16string& key, const std::u16string& name, const std::u16string& text,
                                  RegType type, bool withNul) {
  RegValue v;
  v.type = type;
  std::u16string t = text;
  if (withNul) t.push_back(0);
  for (char16_t c : t) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  registry[key][name] = v;
}

std::u16string FakePlatform::stringValue(const std::u16string& key, const std::u16string& name) const {
  auto k = registry.find(key);
  // The two bracketed texts let a failed comparison show whether the key or just the value is
  // absent; a value that exists but is empty gives an empty string.
  if (k == registry.end()) return u"(no key)";
  auto v = k->second.find(name);
  if (v == k->second.end()) return u"(no value)";
  std::u16string out;
  for (size_t i = 0; i + 1 < v->second.data.size(); i += 2) {
    out.push_back(static_cast<char16_t>(v->second.data[i] | (v->second.data[i + 1] << 8)));
  }
  // Removes one terminator at most, so a second NUL stays visible to the test.
  if (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

uint32_t FakePlatform::executablePath(std::u16string& out) {
  if (exePathError != 0) return exePathError;
  out = exePath;
  return 0;
}

bool FakePlatform::commandLineWords(std::vector<std::u16string>& out) {
  if (!splitWorks) return false;
  out = words;
  return true;
}

DirListing FakePlatform::listDirectory(const std::u16string& folder, const std::u16string& pattern) {
  DirListing r;
  std::u16string f = absolute(folder);
  // The injected code is checked before the folder is looked up, so a listing can fail even for a
  // folder that exists.
  if (uint32_t code = injected("list", f); code != 0) {
    r.firstError = code;
    return r;
  }
  auto it = files.find(f);
  if (it == files.end()) {
    r.firstError = win::kPathNotFound;
    return r;
  }
  if (!it->second.directory) {
    r.firstError = win::kDirectory;
    return r;
  }
  auto matches = [&](const std::u16string& name) {
    if (pattern == u"*") return true;
    // Drops the first character of the pattern without checking it and compares the rest as a
    // suffix: "*.log" matches "A.LOG". The pattern must not be empty, or `substr` throws.
    std::u16string_view suffix = std::u16string_view(pattern).substr(1);
    return name.size() >= suffix.size() &&
           equalsIgnoreCase(std::u16string_view(name).substr(name.size() - suffix.size()), suffix);
  };
  // The two dot entries go through the same filter, so "*" lists them even in an empty folder and
  // "*.log" does not.
  for (const char16_t* dot : {u".", u".."}) {
    if (matches(dot)) r.entries.push_back({dot, EntryKind::directory});
  }
  for (const auto& [path, node] : files) {
    // A further backslash after the folder's own means the entry lies deeper, so only direct
    // children remain.
    if (!isChildOf(path, f) || path.find(u'\\', f.size() + 1) != std::u16string::npos) continue;
    std::u16string name = path.substr(f.size() + 1);
    if (!matches(name)) continue;
    r.entries.push_back({name, node.directory ? EntryKind::directory : node.link ? EntryKind::link : EntryKind::file});
  }
  // No match at all is reported as a failed start. With "*" this cannot happen, since the dot
  // entries match.
  if (r.entries.empty()) r.firstError = win::kFileNotFound;
  // Sets only the closing code; the entries collected so far are still returned, like a listing
  // that breaks off partway.
  if (auto e = listEndError.find(f); e != listEndError.end()) r.endError = e->second;
  return r;
}

uint32_t FakePlatform::openReadExisting(const std::u16string& path, FileHandle& out) {
  std::u16string p = absolute(path);
  if (uint32_t code = injected("open", p); code != 0) return code;
  auto it = files.find(p);
  if (it == files.end()) return parentIsDir(p) ? win::kFileNotFound : win::kPathNotFound;
  // Links have no target to follow, so opening one is refused just as for a folder.
  if (it->second.directory || it->second.link) return win::kAccessDenied;
  out.id = nextHandle_++;
  openFiles_[out.id] = {p, 0};
  return 0;
}

uint32_t FakePlatform::readFile(FileHandle h, void* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  auto it = openFiles_.find(h.id);
  if (it == openFiles_.end()) return win::kInvalidParameter;
  if (uint32_t code = injected("read", it->second.path); code != 0) return code;
  const std::string& data = files[it->second.path].data;
  // The inner `min` keeps the subtraction from wrapping when the position lies beyond the data.
  // With 10 bytes, position 8 and a request for 4, n is 2; the next read gets 0 bytes and still
  // returns success, which marks the end of the file.
  size_t n = std::min<size_t>(size, data.size() - std::min(data.size(), it->second.position));
  std::memcpy(buffer, data.data() + it->second.position, n);
  it->second.position += n;
  got = static_cast<uint32_t>(n);
  return 0;
}

uint32_t FakePlatform::createAlways(const std::u16string& path, FileHandle& out) {
  std::u16string p = absolute(path);
  if (uint32_t code = injected("create", p); code != 0) return code;
  if (!parentIsDir(p)) return win::kPathNotFound;
  if (auto it = files.find(p); it != files.end() && it->second.directory) return win::kAccessDenied;
  // Empties an existing file, and turns a link into a plain file, before any data is written.
  files[p] = Node{};
  record("create", p);
  out.id = nextHandle_++;
  openFiles_[out.id] = {p, 0};
  return 0;
}

uint32_t FakePlatform::writeFile(FileHandle h, const void* data, uint32_t size) {
  auto it = openFiles_.find(h.id);
  if (it == openFiles_.end()) return win::kInvalidParameter;
  if (uint32_t code = injected("write", it->second.path); code != 0) return code;
  // Data goes to the end of the file; the handle's position serves reads only.
  files[it->second.path].data.append(static_cast<const char*>(data), size);
  return 0;
}

// Data is already in the tree after `writeFile`, so this only checks the handle and gives a test a
// place to inject a failure.
uint32_t FakePlatform::flushFile(FileHandle h) {
  auto it = openFiles_.find(h.id);
  if (it == openFiles_.end()) return win::kInvalidParameter;
  return injected("flush", it->second.path);
}

void FakePlatform::closeFile(FileHandle h) { openFiles_.erase(h.id); }

// Removes a link itself, as its entry is the only thing there.
uint32_t FakePlatform::deleteFile(const std::u16string& path) {
  std::u16string p = absolute(path);
  if (uint32_t code = injected("delete", p); code != 0) return code;
  auto it = files.find(p);
  if (it == files.end()) return parentIsDir(p) ? win::kFileNotFound : win::kPathNotFound;
  if (it->second.directory) return win::kAccessDenied;
  files.erase(it);
  record("delete", p);
  return 0;
}

uint32_t FakePlatform::copyFile(const std::u16string& from, const std::u16string& to) {
  std::u16string s = absolute(from);
  std::u16string d = absolute(to);
  // Failures are looked up under the destination path, unlike the moves, which use the source.
  if (uint32_t code = injected("copy", d); code != 0) return code;
  auto src = files.find(s);
  if (src == files.end()) return parentIsDir(s) ? win::kFileNotFound : win::kPathNotFound;
  if (src->second.directory) return win::kAccessDenied;
  if (!parentIsDir(d)) return win::kPathNotFound;
  if (auto dst = files.find(d); dst != files.end() && dst->second.directory) return win::kAccessDenied;
  // The result is a plain file whatever the source was. Inserting into the map leaves `src` valid.
  files[d] = Node{false, false, src->second.data};
  record("copy", s, d);
  return 0;
}

uint32_t FakePlatform::moveReplace(const std::u16string& from, const std::u16string& to) {
  std::u16string a = absolute(from);
  std::u16string b = absolute(to);
  if (uint32_t code = injected("move", a); code != 0) return code;
  auto it = files.find(a);
  if (it == files.end()) return win::kFileNotFound;
  // The node is copied out before the erase, which would destroy it. This order also lets a move
  // onto the same path keep its entry.
  Node n = it->second;
  files.erase(it);
  files[b] = n;
  record("move", a, b);
  return 0;
}

uint32_t FakePlatform::moveNoReplace(const std::u16string& from, const std::u16string& to) {
  std::u16string b = absolute(to);
  if (files.count(b)) {
    // The injected code is taken here because this branch does not reach `moveReplace`, which does
    // its own lookup. Either way a call uses up one queued code.
    if (uint32_t code = injected("move", absolute(from)); code != 0) return code;
    return win::kAlreadyExists;
  }
  return moveReplace(from, to);
}

uint32_t FakePlatform::deleteAtReboot(const std::u16string& path) {
  // Only journals the request; the file stays in the tree.
  record("deleteAtReboot", absolute(path));
  return 0;
}

uint32_t FakePlatform::createDirectory(const std::u16string& path) {
  std::u16string p = absolute(path);
  if (uint32_t code = injected("mkdir", p); code != 0) return code;
  // A file or link with this name also counts as existing. Unlike `addDir`, this makes one level
  // and needs the parent to be there.
  if (files.count(p)) return win::kAlreadyExists;
  if (!parentIsDir(p)) return win::kPathNotFound;
  files[p].directory = true;
  record("mkdir", p);
  return 0;
}

uint32_t FakePlatform::removeDirectory(const std::u16string& path) {
  std::u16string p = absolute(path);
  auto it = files.find(p);
  if (it == files.end()) return win::kFileNotFound;
  if (!it->second.directory) return win::kDirectory;
  // Any entry below the folder, at any depth, blocks the removal.
  for (const auto& [other, node] : files) {
    if (isChildOf(other, p)) return win::kDirNotEmpty;
  }
  files.erase(it);
  record("rmdir", p);
  return 0;
}

uint32_t FakePlatform::removeTree(const std::u16string& path) {
  std::u16string p = absolute(path);
  if (uint32_t code = injected("rmtree", p); code != 0) return code;
  if (!files.count(p)) return win::kFileNotFound;
  for (auto it = files.begin(); it != files.end();) {
    // Uses the iterator that `erase` returns, because the erased one can no longer be advanced.
    it = (it->first == p || isChildOf(it->first, p)) ? files.erase(it) : std::next(it);
  }
  record("rmtree", p);
  return 0;
}

bool FakePlatform::isDirectory(const std::u16string& path) {
  auto it = files.find(absolute(path));
  return it != files.end() && it->second.directory;
}

// Compares resolved keys, so a relative and an absolute spelling match, provided the entry exists.
bool FakePlatform::sameFile(const std::u16string& a, const std::u16string& b) {
  std::u16string x = absolute(a);
  return x == absolute(b) && files.count(x) != 0;
}

uint32_t FakePlatform::currentDirectory(std::u16string& out) {
  out = cwd;
  return 0;
}

uint32_t FakePlatform::openProcess(uint32_t pid, bool withTerminate, ProcessHandle& out) {
  // The high bit tells the two access requests apart: an error under 100 hits a plain opening of
  // process 100, one under 0x80000064 an opening with terminate access.
  if (auto e = openProcessError.find(pid + (withTerminate ? 0x80000000u : 0)); e != openProcessError.end()) {
    return e->second;
  }
  auto it = processes.find(pid);
  // A process whose exit time has come can no longer be opened, but handles opened earlier still
  // work.
  if (it == processes.end() || (it->second.exitAtMs >= 0 && nowMs >= it->second.exitAtMs)) {
    return win::kInvalidParameter;
  }
  Process& p = it->second;
  ++p.opens;
  out.id = nextHandle_++;
  // Imitates a process id taken over by another process: with `created` 100 and `createdLater`
  // 200, the first handle reports 100 and later ones 200. The time is fixed in the handle, so the
  // first keeps its value.
  openProcesses_[out.id] = {pid, (p.opens > 1 && p.createdLater != 0) ? p.createdLater : p.created};
  return 0;
}

uint32_t FakePlatform::processCreationTime(ProcessHandle h, uint64_t& out) {
  auto it = openProcesses_.find(h.id);
  if (it == openProcesses_.end()) return win::kInvalidParameter;
  out = it->second.created;
  return 0;
}

bool FakePlatform::processIsClient(ProcessHandle h, const std::u16string& imagePath) {
  auto it = openProcesses_.find(h.id);
  record("processIsClient", imagePath);
  // The answer comes from the scenario; `imagePath` is journaled but not compared.
  return it != openProcesses_.end() && processes[it->second.pid].isClient;
}

WaitResult FakePlatform::waitProcess(ProcessHandle h, uint32_t milliseconds) {
  auto it = openProcesses_.find(h.id);
  if (it == openProcesses_.end()) return {WaitOutcome::failed, win::kInvalidParameter};
  Process& p = processes[it->second.pid];
  // An exit exactly at the end of the wait counts: at 200, a 300 ms wait for an exit at 500 is
  // signaled and leaves the clock at 500. A longer wait also stops the clock there.
  if (p.exitAtMs >= 0 && p.exitAtMs <= nowMs + milliseconds) {
    // `max` keeps the clock from running backwards when the exit is already past.
    nowMs = std::max(nowMs, p.exitAtMs);
    return {WaitOutcome::signaled, 0};
  }
  nowMs += milliseconds;
  return {WaitOutcome::timeout, 0};
}

uint32_t FakePlatform::terminateProcess(ProcessHandle h, uint32_t exitCode) {
  auto it = openProcesses_.find(h.id);
  if (it == openProcesses_.end()) return win::kInvalidParameter;
  Process& p = processes[it->second.pid];
  // Journaled before the refusal check, so refused attempts show up as well.
  record("terminate", formatDecimal(it->second.pid));
  if (p.refuseTerminate != 0) return p.refuseTerminate;
  p.terminated = true;
  p.exitCode = exitCode;
  // Exiting now makes the next wait succeed even with a timeout of 0.
  if (p.diesOnTerminate) p.exitAtMs = nowMs;
  return 0;
}

void FakePlatform::closeProcess(ProcessHandle h) { openProcesses_.erase(h.id); }

void FakePlatform::sleepMs(uint32_t milliseconds) {
  nowMs += milliseconds;
  // Counts explicit sleeps only; `waitProcess` moves the clock without touching this.
  ++sleeps;
}

bool FakePlatform::environment(const std::u16string& name, std::u16string& out) {
  auto it = env.find(name);
  if (it == env.end()) return false;
  out = it->second;
  return true;
}

uint32_t FakePlatform::regOpenKey(const std::u16string& path, RegistryKey& out) {
  if (!registry.count(path)) return win::kFileNotFound;
  openKeys_.push_back(path);
  // The id is an index into `openKeys_`, so opening one key twice gives two ids.
  out.id = static_cast<int64_t>(openKeys_.size() - 1);
  record("regOpen", path);
  return 0;
}

uint32_t FakePlatform::regQuery(RegistryKey key, const std::u16string& name, RegType& type, std::vector<uint8_t>& data,
                                uint32_t capacityBytes) {
  auto& values = registry[openKeys_.at(static_cast<size_t>(key.id))];
  auto it = values.find(name);
  if (it == values.end()) return win::kFileNotFound;
  // A value of exactly `capacityBytes` fits. On an error `type` and `data` are left untouched.
  if (it->second.data.size() > capacityBytes) return win::kMoreData;
  type = it->second.type;
  data = it->second.data;
  return 0;
}

uint32_t FakePlatform::regSetString(RegistryKey key, const std::u16string& name, const std::u16string& text) {
  const std::u16string& path = openKeys_.at(static_cast<size_t>(key.id));
  // Noted before the injected failure, so failed writes are listed too.
  registryWrites.push_back(name);
  if (uint32_t code = injected("regSet", absolute(name)); code != 0) return code;  // keyed like a path
  // The type stays `sz`, and no terminator is added: the bytes are exactly those of `text`.
  RegValue v;
  for (char16_t c : text) {
    v.data.push_back(static_cast<uint8_t>(c & 0xFF));
    v.data.push_back(static_cast<uint8_t>(c >> 8));
  }
  registry[path][name] = v;
  return 0;
}

// Only journals the close; the id stays usable. An id that was never given out makes `at` throw.
void FakePlatform::regClose(RegistryKey key) { record("regClose", openKeys_.at(static_cast<size_t>(key.id))); }

BoxAnswer FakePlatform::messageBox(const std::u16string& text, const std::u16string& caption, BoxKind kind) {
  boxes.push_back({text, caption, kind});
  // A plain error box leaves the scripted answers alone.
  if (kind != BoxKind::errorRetryCancel) return BoxAnswer::ok;
  // When the script has run out the answer is cancel, so a caller that loops on retry comes to an
  // end.
  if (answers.empty()) return BoxAnswer::cancel;
  BoxAnswer a = answers.front();
  answers.pop_front();
  return a;
}

bool FakePlatform::systemMessage(uint32_t code, std::u16string& out) {
  auto it = messages.find(code);
  if (it == messages.end()) return false;
  out = it->second;
  return true;
}

void FakePlatform::shellExecute(const std::u16string& path, const std::u16string& parameters,
                                const std::u16string& directory) {
  launches.push_back({path, parameters, directory, false});
}

ShellLaunchResult FakePlatform::shellLaunchUnelevated(const std::u16string& path, const std::u16string& arguments,
                                                      const std::u16string& directory) {
  // Noted only when the scripted result is a success.
  if (shellResult.step == ShellStep::ok) launches.push_back({path, arguments, directory, true});
  return shellResult;
}

void FakePlatform::writeCrashRecord(FileHandle file, const CrashInfo& info) {
  std::string text = "crash " + std::to_string(info.signal);
  // Goes through `writeFile`, so failures injected for "write" apply here as well. Signal 11 gives
  // "crash 11".
  writeFile(file, text.data(), static_cast<uint32_t>(text.size()));
}

// Throwing keeps the promise not to return while leaving the test process alive.
void FakePlatform::abortProcess() { throw FakeAbort{}; }

}  // namespace updater
