// A hostile owner of the Wayland selection for the watch's tests: a mode of the test program itself.
#pragma once

namespace uainflect::test {

/// Through data-control: offers a text whose transfers it never answers and, once the first transfer
/// is asked for, sets `selections` more selections of `types` MIME types each (only the first is text),
/// none answered either. Prints "flooded" when all are sent, then holds every transfer open for
/// `hold_seconds` and ends.
int flood_the_selection(int selections, int types, int hold_seconds);

}  // namespace uainflect::test
