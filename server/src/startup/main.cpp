/*
 * Passes the arguments, program name included, to server_main and returns its status.
 */
#include <string>
#include <vector>

#include "startup/server_app.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return ormela::server::server_main(args);
}
