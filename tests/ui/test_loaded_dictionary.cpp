// The online dictionary as the program loads it: the built module found and loaded on first use, its
// lookups and failures as the window receives them, and a module that is not there.
#include <gtest/gtest.h>

#include <stop_token>

#include "client/fetch_error.h"
#include "tests/support/test_https_server.h"
#include "ui/lookup/online/loaded_dictionary.h"

using namespace uainflect;
using namespace uainflect::test;

namespace {

/// One lookup as the engine makes it, within the usual time limit.
fetch_result look_up(dictionary_service& service, const std::string& word,
                     std::unique_ptr<dictionary_service::ready_search> search) {
    const lookup_context context{service.time_limit()};
    return service.look_up(word, std::move(search), {context, {}});
}

class loaded_dictionary_test : public ::testing::Test {
  protected:
    test_pki pki;
    test_https_server server{pki};
    void SetUp() override { install_fake_dictionary(server); }
};

TEST_F(loaded_dictionary_test, prepared_and_fresh_lookups_go_through_the_module) {
    loaded_dictionary service{server.endpoint()};
    EXPECT_TRUE(service.prepares_searches());
    EXPECT_EQ(service.time_limit(), server.endpoint().total_timeout);
    // Nothing is loaded or sent until a lookup or a preparation asks.
    EXPECT_EQ(server.count("GET"), 0u);

    std::unique_ptr<dictionary_service::ready_search> search = service.prepare({});
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(server.count("GET"), 1u);
    EXPECT_EQ(look_up(service, std::string(FAKE_NOUN), std::move(search)),
              fetch_result(fake_expected_rows(FAKE_NOUN)));
    // The prepared search was the one used: no second search page.
    EXPECT_EQ(server.count("GET"), 1u);

    EXPECT_EQ(look_up(service, std::string(FAKE_VERB), nullptr), fetch_result(fake_expected_rows(FAKE_VERB)));
    EXPECT_EQ(look_up(service, "невідоме", nullptr), fetch_result(std::nullopt));
    EXPECT_EQ(server.count("POST"), 3u);
}

TEST_F(loaded_dictionary_test, failures_inside_the_module_reach_the_caller_with_their_kind) {
    scripted_response r = html_response(fake_search_page());
    r.status = 503;
    server.answer("GET", "/dictua/", r);
    loaded_dictionary service{server.endpoint()};
    try {
        look_up(service, std::string(FAKE_NOUN), nullptr);
        FAIL() << "no failure";
    } catch (const fetch_error& e) {
        EXPECT_EQ(e.kind(), failure_kind::http_status);
        EXPECT_EQ(std::string(e.what()),
                  "503 Server Error: Service Unavailable for url: " + server.base_url());
    }
}

TEST_F(loaded_dictionary_test, a_missing_module_fails_each_lookup_in_the_programs_words) {
    const std::string missing = "/nonexistent/ua-inflect/online.so";
    loaded_dictionary service{server.endpoint(), missing};
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            look_up(service, std::string(FAKE_NOUN), nullptr);
            FAIL() << "no failure";
        } catch (const fetch_error& e) {
            EXPECT_EQ(e.kind(), failure_kind::local_failure);
            const std::string text = e.what();
            EXPECT_NE(text.find("辞書と通信する部品を読み込めませんでした"), std::string::npos) << text;
            EXPECT_NE(text.find(missing), std::string::npos) << text;
        }
    }
    EXPECT_THROW(service.prepare({}), fetch_error);
    EXPECT_EQ(server.count("GET"), 0u);
}

TEST(online_module_path_test, is_the_built_module_from_the_build_tree) {
    EXPECT_EQ(online_module_path(), UAINFLECT_ONLINE_MODULE_BUILD_PATH);
}

}  // namespace
