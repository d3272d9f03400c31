/*
 * Finds a file by following the running executable's link and probing a path relative to its
 * directory.
 */
#include "client/beside_program.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace uainflect {

std::optional<std::string> beside_program(const std::string& relative, int mode) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    const std::filesystem::path installed = self.parent_path() / relative;
    if (::access(installed.c_str(), mode) != 0) return std::nullopt;
    // Normalised by text alone, after the probe: /opt/a/bin/../lib/x returns as /opt/a/lib/x.
    return installed.lexically_normal().string();
}

}  // namespace uainflect
