// Parse time of the external-information sources: a 1 MB source of each
// application type against libxml2's bare parse of the same document (the
// XML parser in recover mode building its tree, no network, no entities),
// and a 10,000-item price list against nlohmann-json's bare parse. Goal:
// within 2x.
#include "orvix/link/external_info.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// One document: a root holding the unit again and again.
std::string Repeat(const std::string& unit, size_t bytes) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<feed>\n";
    while (s.size() < bytes) s += unit;
    return s + "</feed>\n";
}

const std::string& Source(int appType) {
    static const std::string weather = Repeat(
        "<current>\n<temp_c>23.7</temp_c>\n<temp_f>74.7</temp_f>\n<relative_humidity>55</relative_humidity>\n"
        "<other>some text of the page</other>\n</current>\n", 1 << 20);
    static const std::string rsm = Repeat(
        "<deptitem id=\"7\">\n<title>safety</title>\n<data type=\"목표일수\">300</data>\n"
        "<data type=\"잔여일수\">12</data>\n</deptitem>\n<rsmitem id=\"targetmanhour\">\n<data>240000</data>\n"
        "</rsmitem>\n", 1 << 20);
    static const std::string air = Repeat(
        "<so2>v: 0.004</so2>\n<pm10>v: 45</pm10>\n<o3>v: 0.031</o3>\n<wind>w: 남서</wind>\n", 1 << 20);
    return appType == 4 ? rsm : appType == 6 ? air : weather;
}

const std::string& PriceList() {
    static const std::string list = [] {
        std::string s = R"({"uri":"p","items":[)";
        for (int i = 0; i < 10000; ++i) {
            s += R"({"orgcode":"item)" + std::to_string(i) + R"(","diff":"-2.50","price":"1180.25"},)";
        }
        return s + "]}";
    }();
    return list;
}

void BareLibxml2(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                      XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Ours(benchmark::State& state, int appType, int kind, const std::string& text) {
    for (auto _ : state) {
        orvix::ExternalValues v;
        orvix::ParseExternalText(appType, kind, text, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Weather(benchmark::State& s) { Ours(s, 0, orvix::EXT_KIND_TEXT, Source(0)); }
void BM_WeatherLibxml2(benchmark::State& s) { BareLibxml2(s, Source(0)); }
void BM_NoAccident(benchmark::State& s) { Ours(s, 4, orvix::EXT_KIND_TEXT, Source(4)); }
void BM_NoAccidentLibxml2(benchmark::State& s) { BareLibxml2(s, Source(4)); }
void BM_Air(benchmark::State& s) { Ours(s, 6, orvix::EXT_KIND_TEXT, Source(6)); }
void BM_AirLibxml2(benchmark::State& s) { BareLibxml2(s, Source(6)); }
void BM_PriceList(benchmark::State& s) { Ours(s, 0, orvix::EXT_KIND_PRICE, PriceList()); }
void BM_PriceListNlohmann(benchmark::State& s) {
    const std::string& text = PriceList();
    for (auto _ : s) {
        auto doc = nlohmann::json::parse(text, nullptr, false);
        benchmark::DoNotOptimize(doc);
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * text.size()));
}

} // namespace

BENCHMARK(BM_Weather)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeatherLibxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoAccident)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoAccidentLibxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Air)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AirLibxml2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PriceListNlohmann)->Unit(benchmark::kMillisecond);
