#pragma once

#include <exception>
#include <string>

namespace ormela::server::network {

// Completion handler for a spawned coroutine: a task that ends by an exception has its failure
// logged as "{label} failed: {what}" instead of being lost.
class TaskReport {
 public:
  explicit TaskReport(std::string label) : label_(std::move(label)) {}
  void operator()(std::exception_ptr error) const noexcept;

 private:
  std::string label_;
};

inline TaskReport report_task_end(std::string label) { return TaskReport(std::move(label)); }

}  // namespace ormela::server::network
