// Every test program here waits, before it exits, for the job threads its
// tests left running: exit would tear down what they still use.

#include <gtest/gtest.h>

#include <chrono>

#include "velk/desktop/jobs/job_reply.hpp"

namespace {

class JobThreads : public ::testing::Environment {
 public:
  void TearDown() override { (void)velk::desktop::wait_for_job_threads(std::chrono::seconds(10)); }
};

[[maybe_unused]] ::testing::Environment* const job_threads = ::testing::AddGlobalTestEnvironment(new JobThreads);

}  // namespace
