/*
 * Turns a plain fetch function into a dictionary service, and gives services that prepare nothing
 * their default prepare().
 */
#include "ui/lookup/dictionary_service.h"

#include <utility>

namespace uainflect {

namespace {

class function_service : public dictionary_service {
  public:
    explicit function_service(fetch_function fetch) : fetch_(std::move(fetch)) {}
    // The search and the call go unused, so the deadline cannot cut the fetch short and `posted`
    // is never called.
    fetch_result look_up(const std::string& word, std::unique_ptr<ready_search>,
                         const lookup_call&) override {
        return fetch_(word);
    }

  private:
    fetch_function fetch_;
};

}  // namespace

std::unique_ptr<dictionary_service::ready_search> dictionary_service::prepare(std::stop_token) {
    return nullptr;
}

std::unique_ptr<dictionary_service> service_of(fetch_function fetch) {
    return std::make_unique<function_service>(std::move(fetch));
}

}  // namespace uainflect
