/*
 * Rethrows the exception in flight to sort it by type, inside an outer handler that catches a
 * failure to build the text itself.
 */
#include "utils/exception_text.hpp"

#include <exception>
#include <new>
#include <system_error>

namespace ormela::utils {

std::string exception_text_in_flight() noexcept {
  try {
    try {
      // With no exception being handled this ends the process through std::terminate.
      throw;
    } catch (const std::bad_alloc&) {
      return std::string(kOutOfMemoryText);
    } catch (const std::system_error& error) {
      return error.code().message();
    } catch (const std::exception& error) {
      return error.what();
    } catch (...) {
      return std::string(kUnknownErrorText);
    }
  } catch (...) {
    // Short enough for a string's own room.
    return std::string(kOutOfMemoryText);
  }
}

}  // namespace ormela::utils
