// The cost of whole lookups over loopback HTTPS: the client alone, the client with the window's grid,
// and the client as the result page grows. The loopback fake of the dictionary answers.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <string>

#include "client/dictionary_client.h"
#include "client/http/form_encoding.h"
#include "client/page/body_decoding.h"
#include "client/page/html_extraction.h"
#include "client/parser/page_reader.h"
#include "shaping/form_places.h"
#include "shaping/table_shaping.h"
#include "tests/support/test_https_server.h"
#include "tests/support/ui_test_support.h"
#include "ui/grid/inflection_grid.h"
#include "ui/window/main_window.h"

namespace t = uainflect::test;

namespace {

// One fake for the whole run: certificate making and server start-up are not part of a lookup.
struct fixture {
    t::test_pki pki;
    t::test_https_server server{pki};
    fixture() { t::install_fake_dictionary(server); }
};

fixture& shared_fixture() {
    static fixture f;
    return f;
}

// TCP (and so TLS) connections per lookup: the requests come as GET, POST pairs, and a POST made on
// the GET's connection comes from the same client port.
double connections_per_lookup(const t::test_https_server& server) {
    const auto requests = server.requests();
    std::size_t lookups = 0;
    std::size_t connections = 0;
    for (std::size_t i = 0; i + 1 < requests.size(); i += 2) {
        ++lookups;
        connections += requests[i].remote_port == requests[i + 1].remote_port ? 1 : 2;
    }
    return lookups == 0 ? 0.0 : static_cast<double>(connections) / static_cast<double>(lookups);
}

void BM_fetch_over_loopback(benchmark::State& state) {
    auto& f = shared_fixture();
    const std::string word(state.range(0) == 0 ? t::FAKE_NOUN : t::FAKE_VERB);
    f.server.clear_requests();
    for (auto _ : state) {
        auto rows = uainflect::fetch_inflection_table(word, f.server.endpoint());
        benchmark::DoNotOptimize(rows);
    }
    state.counters["connections_per_lookup"] = connections_per_lookup(f.server);
    state.counters["requests_per_lookup"] =
        static_cast<double>(f.server.requests().size()) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) == 0 ? "noun" : "verb");
}
BENCHMARK(BM_fetch_over_loopback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The lookup command as the user starts it: fetch, shape, empty and fill the grid.
void BM_lookup_in_window(benchmark::State& state) {
    auto& f = shared_fixture();
    const auto endpoint = f.server.endpoint();
    uainflect::main_window window(
        [&endpoint](const std::string& word) { return uainflect::fetch_inflection_table(word, endpoint); });
    window.show();
    window.entry->setText(QString::fromUtf8(t::FAKE_VERB.data(), static_cast<int>(t::FAKE_VERB.size())));
    for (auto _ : state) {
        t::run_lookup(window);
        benchmark::DoNotOptimize(window.tree->topLevelItemCount());
    }
    state.counters["grid_rows"] = window.tree->topLevelItemCount();
}
BENCHMARK(BM_lookup_in_window)->Unit(benchmark::kMillisecond);

// What the program adds to the two exchanges, without a network: decoding both pages, reading the
// form, encoding the body, finding and reading the table, shaping it.
void BM_reading_and_shaping(benchmark::State& state) {
    const std::string search = t::fake_search_page();
    const std::string result = t::fake_result_page(t::FAKE_VERB);
    const std::string content_type = "text/html; charset=utf-8";
    for (auto _ : state) {
        auto fields = uainflect::find_hidden_fields(uainflect::decode_body(search, content_type));
        fields->assign("ctl00$ContentPlaceHolder1$tsearch", std::string(t::FAKE_VERB));
        benchmark::DoNotOptimize(uainflect::encode_form_body(*fields));
        const auto rows = uainflect::extract_inflection_table(uainflect::decode_body(result, content_type));
        benchmark::DoNotOptimize(uainflect::shape_display_rows(*rows));
    }
}
BENCHMARK(BM_reading_and_shaping)->Unit(benchmark::kMicrosecond);

// What reading the two pages costs, here and in the parser process: the difference is what isolation
// adds to a lookup (two process starts, the pages and the replies through a socket pair).
void BM_reading_pages(benchmark::State& state) {
    const bool contained = state.range(0) == 1;
    const std::string search = t::fake_search_page();
    const std::string result = t::fake_result_page(t::FAKE_VERB);
    const std::string content_type = "text/html; charset=utf-8";
    // The parser processes' CPU time is not this process's: count it from their usage once reaped.
    const auto children_cpu_us = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    const double children_before = children_cpu_us();
    for (auto _ : state) {
        if (contained) {
            const uainflect::lookup_context context{std::chrono::seconds{60}};
            benchmark::DoNotOptimize(uainflect::read_search_form(search, content_type, context));
            benchmark::DoNotOptimize(uainflect::read_inflection_table(result, content_type, context));
        } else {
            benchmark::DoNotOptimize(
                uainflect::find_hidden_fields(uainflect::decode_body(search, content_type)));
            benchmark::DoNotOptimize(
                uainflect::extract_inflection_table(uainflect::decode_body(result, content_type)));
        }
    }
    state.counters["parser_cpu_us"] =
        (children_cpu_us() - children_before) / static_cast<double>(state.iterations());
    state.SetLabel(contained ? "in the parser process" : "in this process");
}
BENCHMARK(BM_reading_pages)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The window's part: the lookup command with the rows already fetched (shaping, emptying and filling
// the grid).
void BM_lookup_in_window_without_network(benchmark::State& state) {
    const auto rows = uainflect::extract_inflection_table(t::fake_result_page(t::FAKE_VERB));
    uainflect::main_window window([&rows](const std::string&) { return rows; });
    window.show();
    window.entry->setText(QStringLiteral("читати"));
    for (auto _ : state) {
        t::run_lookup(window);
        benchmark::DoNotOptimize(window.tree->topLevelItemCount());
    }
}
BENCHMARK(BM_lookup_in_window_without_network)->Unit(benchmark::kMicrosecond);

// The marking of a form reached from a suggestion, as the window runs it once the verb's rows are
// shown: its cells found, named and marked in the grid, the first made current.
void BM_marking_in_grid(benchmark::State& state) {
    const auto rows = uainflect::shape_display_rows(
        *uainflect::extract_inflection_table(t::fake_result_page(t::FAKE_VERB)));
    uainflect::inflection_grid grid;
    for (const auto& row : rows) grid.append_row(row);
    grid.show();
    const std::string form = "читаєш";
    for (auto _ : state) {
        const std::vector<uainflect::form_place> places = uainflect::find_form_places(rows, form);
        std::vector<uainflect::cell_place> cells;
        for (const auto& place : places) cells.push_back(place.cell);
        grid.set_marked_cells(cells, QStringLiteral("探している形: читаєш"));
        benchmark::DoNotOptimize(uainflect::describe_form_places(form, "читати", places));
    }
}
BENCHMARK(BM_marking_in_grid)->Unit(benchmark::kMicrosecond);

// The same for the most the parser lets through, beside the filling of the grid with it: MAX_TABLE_ROWS
// rows whose cells hold nearly MAX_TABLE_TEXT between them, the form in every cell.
void BM_largest_table(benchmark::State& state) {
    std::string cell;
    while (cell.size() + 18 < 500) cell += "чита́ємо ";
    const std::vector<uainflect::display_row> rows(2'000, {"1 особа（1人称）", cell, cell, cell, cell});
    uainflect::inflection_grid grid;
    grid.show();
    const bool fill = state.range(0) == 1;
    for (auto _ : state) {
        if (fill) {
            grid.clear();
            for (const auto& row : rows) grid.append_row(row);
            continue;
        }
        if (grid.topLevelItemCount() == 0) {
            state.PauseTiming();
            for (const auto& row : rows) grid.append_row(row);
            state.ResumeTiming();
        }
        const std::vector<uainflect::form_place> places = uainflect::find_form_places(rows, "читаємо");
        std::vector<uainflect::cell_place> cells;
        for (const auto& place : places) cells.push_back(place.cell);
        grid.set_marked_cells(cells, QStringLiteral("探している形: читаємо"));
        benchmark::DoNotOptimize(uainflect::describe_form_places("читаємо", "читати", places));
    }
}
BENCHMARK(BM_largest_table)->ArgName("fill")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The verb's result page padded with ordinary paragraphs of about a kilobyte to about range(0) bytes: at
// 10 MB some 20,000 nodes, well within what the reader builds for one page.
void BM_fetch_page_size(benchmark::State& state) {
    auto& f = shared_fixture();
    t::test_https_server server{f.pki};
    t::install_fake_dictionary(server);
    const auto size = static_cast<std::size_t>(state.range(0));
    std::string page = t::fake_result_page(t::FAKE_VERB);
    std::string paragraph = "<p>";
    for (int i = 0; i < 10; ++i) paragraph += "Словник української мови: тлумачення, граматика, наголоси. ";
    paragraph += "</p>\n";
    std::string filler;
    while (page.size() + filler.size() < size) filler += paragraph;
    page.insert(page.find("<body>") + 6, filler);
    server.answer("POST", "/dictua/", t::html_response(page));
    for (auto _ : state) {
        try {
            auto rows = uainflect::fetch_inflection_table(std::string(t::FAKE_VERB), server.endpoint());
            if (!rows || rows->empty()) state.SkipWithError("the padded page lost its table");
            benchmark::DoNotOptimize(rows);
        } catch (const uainflect::fetch_error& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_fetch_page_size)
    ->Arg(10 << 10)
    ->Arg(100 << 10)
    ->Arg(1 << 20)
    ->Arg(10 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
