// Code that -Wall and -Wextra warn about; the consumer builds without those flags, so it must
// compile whatever the library it links was built with.
#include <string>

#include "text/whitespace.h"

int consumer_warning_bearing(int unused_parameter) {
    int unused_variable = 0;
    const std::string trimmed = uainflect::text::trim_spaces("  trimmed ");
    int length = static_cast<int>(trimmed.size());
    return length + 1;
}
