// The dictionary service online, through the client: what the program's window looks words up with.
#pragma once

#include "client/dictionary_client.h"
#include "ui/lookup/dictionary_service.h"

namespace uainflect {

/// Looks words up at one endpoint with the dictionary client, each with a search made ready ahead of it
/// when the engine has one.
class online_dictionary : public dictionary_service {
  public:
    explicit online_dictionary(service_endpoint endpoint = {});

    fetch_result look_up(const std::string& word, std::unique_ptr<ready_search> search,
                         const lookup_call& call) override;
    /// The endpoint's total_timeout.
    std::chrono::milliseconds time_limit() const override { return endpoint_.total_timeout; }
    bool prepares_searches() const override { return true; }
    std::unique_ptr<ready_search> prepare(std::stop_token stop) override;

  private:
    service_endpoint endpoint_;
};

}  // namespace uainflect
