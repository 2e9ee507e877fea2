// The compiled-script cache against direct evaluation over the engine's
// shell-test corpus: each script gives the same printed lines, outcome and
// promise-job outcomes evaluated directly and through the cache, run by two
// contexts on two threads at once (compiled once between them).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "widget-sandbox/js/tests/context_fixture.h"

namespace sandbox::context_test {
namespace {

namespace fs = std::filesystem;

// The direct run's deadline: past it a script counts as one that runs
// until stopped. Sanitized builds run several times slower.
#if defined(QM_SANITIZED)
constexpr double kDirectSeconds = 10;
#else
constexpr double kDirectSeconds = 1;
#endif

class ClockPlatform final : public HostPlatform {
 public:
  double thread_cpu_seconds() override { return 0; }
  std::int32_t time_zone_offset(std::int64_t) override { return 0; }
  void random(std::uint8_t* buffer, std::uint64_t length) override {
    for (std::uint64_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(i * 53 + 3);
  }
  double steady_seconds() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

std::string outcome_text(const ScriptOutcome& o) { return o.is_failure() ? describe(o) : "ok"; }

// Runs one script in a new context: `print` records its arguments, the
// promise jobs run after the script, each a line of the transcript.
std::string transcript(const std::string& name, const std::string& source, bool cached, bool* used_cache,
                       double seconds) {
  auto platform = std::make_shared<ClockPlatform>();
  auto created = create_script_context(64u << 20, platform);
  if (auto* failed = std::get_if<std::string>(&created)) return "no context: " + *failed;
  auto context = std::move(std::get<std::unique_ptr<ScriptContext>>(created));
  std::string lines;
  auto print = make_host_closure([&lines](std::vector<std::string>& a) {
    for (std::size_t i = 0; i < a.size(); ++i) lines += (i ? " " : "") + a[i];
    lines += "\n";
    return HostReturn{};
  });
  if (auto failed = register_host_function(*context, "print", print)) return "no print: " + *failed;
  auto deadline = [&] { context->control().run.wall_deadline = platform->steady_seconds() + seconds; };
  deadline();
  if (cached) {
    ScriptRunResult r = context->evaluate_script(source, name);
    *used_cache = r.used_cache;
    lines += "script " + outcome_text(r.outcome) + "\n";
  } else {
    lines += "script " + outcome_text(context->evaluate_source(source, false)) + "\n";
  }
  for (int jobs = 0; jobs < 10000 && context->pending_promise_jobs() > 0; ++jobs) {
    deadline();
    ScriptOutcome job = context->run_next_promise_job();
    if (job.is_failure()) lines += "job " + describe(job) + "\n";
  }
  return lines;
}

std::vector<fs::path> corpus() {
  fs::path folder = fs::path(QM_SOURCE_DIR) / "kelvo-safe/kelvo_vm/tests/shell";
  std::vector<fs::path> scripts;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".js") scripts.push_back(e.path());
  }
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

TEST(ContextCorpus, CachedEvaluationMatchesDirectEvaluation) {
  std::vector<fs::path> scripts = corpus();
  ASSERT_GT(scripts.size(), 50u) << "no shell-test corpus under " << QM_SOURCE_DIR;
  std::size_t ran_cached = 0, compared = 0;
  for (const fs::path& path : scripts) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string source = buffer.str();
    const std::string name = "corpus/" + path.filename().string();
    SCOPED_TRACE(path.string());
    std::uint64_t before = compiled_script_cache_compiles();
    // Scripts that run until their deadline (the corpus tests timeouts
    // too) give no outcome to compare.
    std::string direct = transcript(name, source, false, nullptr, kDirectSeconds);
    if (direct.find("InternalError: interrupted") != std::string::npos) continue;
    std::string results[2];
    bool used[2] = {false, false};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] { results[i] = transcript(name, source, true, &used[i], 60); });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results[0], direct);
    EXPECT_EQ(results[1], direct);
    EXPECT_EQ(used[0], used[1]);
    EXPECT_EQ(compiled_script_cache_compiles(), before + 1);
    ++compared;
    if (used[0]) ++ran_cached;
  }
  // Nearly every script of the corpus is held by the cache.
  std::printf("%zu of %zu scripts compared, %zu ran from the cache\n", compared, scripts.size(), ran_cached);
  // Most scripts end well within the direct run's deadline, even sanitized.
  EXPECT_GT(compared * 4, scripts.size() * 3);
  EXPECT_GT(ran_cached * 10, compared * 9);
}

}  // namespace
}  // namespace sandbox::context_test
