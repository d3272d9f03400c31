// Hostile owners of the X clipboard for the watch's tests: modes of the test program itself, each a
// client of its own with raw X requests, since Qt's clipboard plays by the rules.
#pragma once

namespace uainflect::test {

/// When the concealed owner takes the selection from the plain one in each round.
enum class race_moment {
    while_targets_answered,  ///< after the TARGETS request came, before it is answered
    just_after_targets,      ///< right after the TARGETS answer went out
};

/// `rounds` times: a plain owner window takes the clipboard with a text of its own ("plain-N"); a second
/// window takes it over at `moment` and answers every request with "hunter2-SECRET-N", its targets
/// marked concealed, whatever time stamp the request carries. A round ends when the second window has
/// handed over its text, or after a second without. Prints "offering" when it starts and
/// "done rounds=R secrets=S" at the end (S: how many texts the second window handed over), then keeps
/// the clipboard with "final-plain", answered properly, until it is killed.
int race_for_the_clipboard(race_moment moment, int rounds);

/// A window takes the clipboard and answers no request until a line comes on standard input; then a
/// second window takes the clipboard and never answers, and the first takes it straight back and from
/// then on answers with `text`. Every further line repeats the hand-over. Prints "owning" when it has
/// taken the clipboard.
int stall_then_take_back(const char* text);

/// `owners` windows take the clipboard in turns, `per_second` times a second for `seconds`, and never
/// answer a request. Prints "churning" when it starts; ends after the time.
int churn_the_clipboard(int owners, int per_second, int seconds);

}  // namespace uainflect::test
