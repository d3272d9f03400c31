/*
 * Loads the online module on first use, then forwards lookups and preparations to the service its
 * factory made. Both go through service(), whose mutex makes threads that arrive together load it
 * once; the forwarded calls run after the lock is released, so a lookup and several preparations
 * can overlap.
 */
#include "ui/lookup/online/loaded_dictionary.h"

#include <unistd.h>

#include <utility>

#include "client/beside_program.h"
#include "client/fetch_error.h"
#include "ui/lookup/online/online_module.h"

namespace uainflect {

std::string online_module_path() {
    return beside_program(UAINFLECT_ONLINE_MODULE_FROM_BINDIR, R_OK)
        .value_or(UAINFLECT_ONLINE_MODULE_BUILD_PATH);
}

loaded_dictionary::loaded_dictionary(service_endpoint endpoint, std::string module)
    : endpoint_(std::move(endpoint)), module_path_(std::move(module)) {}

dictionary_service& loaded_dictionary::service() {
    const std::lock_guard lock(loading_);
    if (service_) return *service_;
    // Never unloaded: OpenSSL and libcurl keep process-wide state and exit handlers that must outlive
    // every thread that used them.
    std::unique_ptr<void, module_closer> module(
        dlopen(module_path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    // Throwing leaves `service_` null, so the next call tries the load again. The message copies
    // `why` before the local handle is closed.
    const auto fail = [this](const char* why) {
        throw fetch_error(failure_kind::local_failure,
                          "辞書と通信する部品を読み込めませんでした（" + module_path_ + "）: " + why);
    };
    if (!module) fail(dlerror());
    auto* factory =
        reinterpret_cast<online_dictionary_factory>(dlsym(module.get(), ONLINE_DICTIONARY_FACTORY));
    if (factory == nullptr) fail(dlerror());
    service_.reset(factory(endpoint_));
    // Kept only once the factory has returned: if it throws, the local handle is closed and both
    // members stay empty.
    module_ = std::move(module);
    return *service_;
}

fetch_result loaded_dictionary::look_up(const std::string& word, std::unique_ptr<ready_search> search,
                                        const lookup_call& call) {
    return service().look_up(word, std::move(search), call);
}

std::unique_ptr<dictionary_service::ready_search> loaded_dictionary::prepare(std::stop_token stop) {
    return service().prepare(std::move(stop));
}

}  // namespace uainflect
