// What the online dictionary module offers the program: one function, found by name.
#pragma once

#include "client/dictionary_client.h"
#include "ui/lookup/dictionary_service.h"

namespace uainflect {

/// The name the program looks the factory up by.
inline constexpr const char* ONLINE_DICTIONARY_FACTORY = "uainflect_make_online_dictionary";

/// A new online dictionary at `endpoint`, owned by the caller. Program and module are built from one
/// tree with one compiler, so C++ types cross between them as they are.
using online_dictionary_factory = dictionary_service* (*)(const service_endpoint& endpoint);

}  // namespace uainflect
