// What the external-information fuzz targets run: one parse of the input
// for an application type and source kind, then the limits every board
// field must keep whatever the source held.
#pragma once

#include "orvix/link/external_info.h"
#include "orvix/link/external_push.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

inline void FuzzExternalParse(int appType, int kind, const uint8_t* data, size_t size) {
    using namespace orvix;
    ExternalValues v;
    ParseExternalText(appType, kind, std::string_view(reinterpret_cast<const char*>(data), size), v);
    const ExtNoAccidentBlock& b = v.m_extBlock;
    if (b.deptCount > ExtNoAccidentBlock::kMaxDepartments) std::abort();
    for (const auto& d : b.departments) {
        if (!std::memchr(d.name.data(), 0, d.name.size())) std::abort();
    }
    for (int slot = 0; slot < 12; ++slot) {
        if (!std::memchr(v.m_airQuality.bytes.data() + slot * 8, 0, 8)) std::abort();
    }
    if (v.m_priceItems.size() > kMaxPriceItems) std::abort();
    for (const auto& p : v.m_priceItems) {
        if (p.decimals > 4 || p.name.size() > 11 || p.name.find('\0') != std::string::npos) std::abort();
    }
    if (v.m_nWeatherFlags > 7 || v.m_nCounterFlags > 7 || v.m_nCounterBegin >= 1000000 || v.m_nCounterBegin < 0) {
        std::abort();
    }
    ExtNoAccidentBlock back;
    if (!DecodeExtNoAccidentBlock(EncodeExtNoAccidentBlock(b), back) || !(back == b)) std::abort();
    if (PriceTableFrame(v.m_priceItems).size() != 4 + 24 * v.m_priceItems.size()) std::abort();
}
