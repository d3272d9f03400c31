// The one failure type of the client: a lookup that did not work, with the words the user reads.
#pragma once

#include <stdexcept>

namespace uainflect {

/// A failed lookup; what() is the description the user reads behind "取得に失敗しました: ".
class fetch_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace uainflect
