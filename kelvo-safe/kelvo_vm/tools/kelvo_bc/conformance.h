// kelvo_bc --conformance [-j N] [--expected FILE] [--write-expected FILE] DIR
//
// Over an unpacked test262 tree: every run of every must-parse test is
// parsed, analysed, compiled through the tools' compile entry and verified,
// each inside a fatal boundary. Runs the parser or the analysis refuses are
// counted as not parsed. The expected file lists "PATH MODE TEXT" lines for
// refusals, fatal stops and verifier failures; a run missing from it makes
// the exit status 1, and listed runs that now compile are printed.
#pragma once

namespace kelvo::tools {

int run_conformance(int argc, char** argv);

}  // namespace kelvo::tools
