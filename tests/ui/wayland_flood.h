// A hostile owner of the Wayland selection for the watch's tests: a mode of the test program itself.
#pragma once

namespace uainflect::test {

/// Through data-control: offers a text whose transfers it never answers and, once the first transfer
/// is asked for, sets `selections` more selections of `types` MIME types each (only the first is text),
/// none answered either. Prints "flooded" when all are sent, then holds every transfer open for
/// `hold_seconds` and ends.
int flood_the_selection(int selections, int types, int hold_seconds);

/// Through data-control: offers `text` with `types` MIME types, the concealed mark last, and answers
/// every transfer (the mark's with "secret"). Prints "offered", holds the selection for `hold_seconds`
/// and ends.
int offer_marked_after_many_types(int types, const char* text, int hold_seconds);

}  // namespace uainflect::test
