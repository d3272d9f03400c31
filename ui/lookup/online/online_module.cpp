// The online dictionary as a module of its own, with the network client and its libraries behind it.
#include "ui/lookup/online/online_module.h"

#include "ui/lookup/online/online_dictionary.h"

extern "C" __attribute__((visibility("default"))) uainflect::dictionary_service*
uainflect_make_online_dictionary(const uainflect::service_endpoint& endpoint) {
    return new uainflect::online_dictionary(endpoint);
}

// The factory's type and its name stay one pair.
static_assert(
    std::is_same_v<decltype(&uainflect_make_online_dictionary), uainflect::online_dictionary_factory>);
