// The online dictionary, loaded when it is first needed rather than with the program.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>

#include "client/dictionary_client.h"
#include "ui/lookup/dictionary_service.h"

namespace uainflect {

/// The file of the online dictionary module: beside the running program as installed
/// (<bindir>/../lib/<multiarch>/ua-inflect/online.so), else where this build tree made it.
std::string online_module_path();

/// The online dictionary behind a module of its own. The network client brings libcurl and some thirty
/// libraries of its own (TLS, HTTP/2, IDN, Kerberos, LDAP, ...), whose loading and relocation would
/// otherwise come before the program's first instruction: that is a large part of what it takes to map
/// the window. Here they are loaded by the first preparation or lookup, on its worker thread, after the
/// window is up.
///
/// A module that cannot be loaded fails each lookup with the program's words, and is tried again by the
/// next one.
class loaded_dictionary : public dictionary_service {
  public:
    explicit loaded_dictionary(service_endpoint endpoint = {}, std::string module = online_module_path());

    fetch_result look_up(const std::string& word, std::unique_ptr<ready_search> search,
                         const lookup_call& call) override;
    std::chrono::milliseconds time_limit() const override { return endpoint_.total_timeout; }
    bool prepares_searches() const override { return true; }
    std::unique_ptr<ready_search> prepare(std::stop_token stop) override;

  private:
    struct module_closer {
        void operator()(void* handle) const { dlclose(handle); }
    };

    /// The loaded service; loads the module on the first call. Throws fetch_error when it cannot.
    dictionary_service& service();

    service_endpoint endpoint_;
    std::string module_path_;
    std::mutex loading_;
    // Declared before the service that its code made, so that the service goes first.
    std::unique_ptr<void, module_closer> module_;
    std::unique_ptr<dictionary_service> service_;
};

}  // namespace uainflect
