// Files installed with the program, found from where the running program is.
#pragma once

#include <optional>
#include <string>

namespace uainflect {

/// `relative` resolved against the directory of the running program (/proc/self/exe), when that file
/// exists there with the access `mode` (R_OK, X_OK); nothing otherwise, as in a build tree. Nothing
/// from outside (the environment, the working directory) steers the path.
std::optional<std::string> beside_program(const std::string& relative, int mode);

}  // namespace uainflect
