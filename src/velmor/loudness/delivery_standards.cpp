// The standards table and the judgement. The checks run in a fixed order and stop at the first
// decisive outcome, so an out-of-range loudness fails even when the true peak is missing.
#include "velmor/loudness/delivery_standards.h"

#include <QString>
#include <cmath>

namespace velmor {

const std::vector<std::pair<std::string, StandardSpec>> DELIVERY_STANDARDS = {
    {"EBU R128", {LufsRange{-24.0, -22.0}, false, -1.0, 20.0, std::nullopt}},
    {"Netflix", {LufsRange{-29.0, -25.0}, true, -2.0, std::nullopt, std::nullopt}},
    {"Amazon", {LufsRange{-29.0, -25.0}, true, -2.0, std::nullopt, std::nullopt}},
    {"Broadcast US", {LufsRange{-26.0, -22.0}, false, -2.0, std::nullopt, std::nullopt}},
    {"YouTube", {LufsRange{std::nullopt, -14.0}, false, -1.0, std::nullopt, std::nullopt}},
    {"Theatrical", {LufsRange{-31.0, -23.0}, false, -2.0, std::nullopt, std::nullopt}},
    {"Cinema Trailer", {std::nullopt, false, std::nullopt, std::nullopt, 85.0}},
};

const std::vector<std::pair<std::string, std::string>> STANDARD_DISPLAY_LABELS = {
    {"Broadcast US", "US Broadcast / ATSC A/85"},
    {"YouTube", "YouTube (reference)"},
    {"Theatrical", "Theatrical (reference)"},
    {"Amazon", "Amazon (preset)"},
};

const std::vector<std::pair<std::string, std::string>> STANDARD_SHORT_CODES = {
    {"EBU R128", "EBU"}, {"Netflix", "NFLX"},    {"Amazon", "AMZN"},         {"Broadcast US", "USB"},
    {"YouTube", "YT"},   {"Theatrical", "THEA"}, {"Cinema Trailer", "TRLR"},
};

namespace {

const std::string* lookup(const std::vector<std::pair<std::string, std::string>>& table,
                          std::string_view key) {
    for (const auto& [k, v] : table)
        if (k == key) return &v;
    return nullptr;
}

}  // namespace

const StandardSpec* find_standard(std::string_view name) {
    for (const auto& [key, spec] : DELIVERY_STANDARDS)
        if (key == name) return &spec;
    return nullptr;
}

std::string _standard_display_label(std::string_view name) {
    if (const std::string* label = lookup(STANDARD_DISPLAY_LABELS, name)) return *label;
    return std::string(name);
}

std::string _standard_short_code(std::string_view name) {
    if (const std::string* code = lookup(STANDARD_SHORT_CODES, name)) return *code;
    // Four characters, not four bytes: a key may hold letters outside ASCII.
    const QString key = QString::fromUtf8(name.data(), qsizetype(name.size()));
    qsizetype end = 0;
    for (int n = 0; n < 4 && end < key.size(); ++n)
        end += (key.at(end).isHighSurrogate() && end + 1 < key.size()) ? 2 : 1;
    return key.left(end).toUpper().toStdString();
}

std::optional<bool> _passes_standard(const LoudnessResult& r, const StandardSpec& spec) {
    if (spec.lufs) {
        const double value = spec.dialog_gated ? r.dialog_lufs : r.lufs;
        if (std::isnan(value)) return std::nullopt;
        if (spec.lufs->low && value < *spec.lufs->low) return false;
        if (spec.lufs->high && value > *spec.lufs->high) return false;
    }
    if (spec.tp_max) {
        if (std::isnan(r.true_peak)) return std::nullopt;
        if (r.true_peak > *spec.tp_max) return false;
    }
    // A missing loudness range never makes the outcome undetermined.
    if (spec.lra_max && !std::isnan(r.lra) && r.lra > *spec.lra_max) return false;
    if (spec.leqm_max) {
        if (std::isnan(r.leqm)) return std::nullopt;
        if (r.leqm > *spec.leqm_max) return false;
    }
    return true;
}

}  // namespace velmor
