# Run by the stand-in of a test whose conformance data is absent (see
# qm_data_missing_test): skipped on a developer's machine, a failure under CI.
set(hint "set QM_SHARED_DIR to the folder that holds data/, in the environment or with -DQM_SHARED_DIR")
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "missing conformance data under CI: ${DATA} is not there (${hint})")
endif()
message("skipped: no conformance data at ${DATA} (${hint})")
