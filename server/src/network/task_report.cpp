/*
 * Rethrows a finished task's exception to learn its type: a std::exception adds its text to the
 * log line, anything else logs the label alone.
 */
#include "network/task_report.hpp"

#include <stdexcept>

#include "utils/log.hpp"

namespace ormela::server::network {

void TaskReport::operator()(std::exception_ptr error) const noexcept {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    utils::log_line({label_, " failed: ", e.what()});
  } catch (...) {
    utils::log_line({label_, " failed"});
  }
}

}  // namespace ormela::server::network
