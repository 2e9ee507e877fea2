// Stand-ins for the validator context and the renderer, for tests and the
// fakebed only. Both read their behaviour from the opening's first stamp, a
// JSON object; a missing, unreadable or mistyped member means the default.
//
//   validator.boot       "fail:T": the boot fails with T
//   validator.answers    {name: answer}; "fail:T" leaves T in the failure slot and answers ""
//   validator.seconds    S > 0: every call reports S seconds to the time callback
//   validator.trace      true: every call first reports ("fake-validator", name + " " + arguments as JSON)
//   renderer.factory     "sink" (default), "none" (answers nothing), "fail:T" (fails with T),
//                        "glue" (the rendering glue over a fake rendering state)
//   renderer.readyOnStart true: the renderer's start reports {"type":"ready"} at once
//
// The fake renderer's input (the client's kind-35 texts): "report:J" and
// "diag:K:M" reach the host's report and diagnostic callbacks; "request:T"
// makes the channel's request T and then sends {"fake":"answer","answer":A}
// (without "answer" when none came); any other text
// is a command of the renderer link (helper/fake/fake_link.h), one link per
// renderer, whose messages leave as kind 96 and whose requests as kind 97.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "widget-sandbox/js/validator.h"
#include "widget-sandbox/host/serve.h"
#include "widget-sandbox/stream/renderer_seams.h"
#include "widget-sandbox/stream/stamps.h"

namespace sandbox::testing {

struct FakeConfig {
  std::optional<std::string> boot_failure;
  std::map<std::string, std::string> answers;
  double seconds = 0;
  bool trace = false;
  std::string factory = "sink";
  bool ready_on_start = false;
};

FakeConfig read_fake_config(const std::string& first_stamp);

// The fake validator's answer to a call when the test gave none.
std::string default_validator_answer(const std::string& function, const std::vector<std::string>& args);

ValidatorBoot fake_validator_boot();
// "glue" builds the real glue over the fake rendering state (fake_rendering.h) from the record.
RendererFactoryFn fake_renderer_factory(std::shared_ptr<const RendererFactory> record = nullptr);

}  // namespace sandbox::testing
