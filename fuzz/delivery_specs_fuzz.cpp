// Fuzzes the reader of delivery_specs.json: any bytes give either specs that keep every promise
// the rest of the program relies on, or one refusal and no standard at all; never a crash or an
// exception. Specs that were read are put in effect and found again by key and by short code.
#include <QList>
#include <QString>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velmor/loudness/delivery_specs_file.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

bool valid_utf8(const std::string& text) { return QString::fromStdString(text).toStdString() == text; }

bool finite_or_absent(const std::optional<double>& v) { return !v || std::isfinite(*v); }

void check_spec(const velmor::DeliveryStandard& s) {
    check(s.custom && !s.key.empty() && !s.label.empty() && valid_utf8(s.key) && valid_utf8(s.label));
    const QString code = QString::fromStdString(s.code);
    check(!code.isEmpty() && code.toUcs4().size() <= 5 && valid_utf8(s.code));
    check(!code.contains(QLatin1Char(',')) && !QString::fromStdString(s.key).contains(QLatin1Char(',')));
    const velmor::StandardSpec& spec = s.spec;
    if (spec.lufs) {
        check(spec.lufs->low || spec.lufs->high);
        check(finite_or_absent(spec.lufs->low) && finite_or_absent(spec.lufs->high));
        if (spec.lufs->low && spec.lufs->high) check(*spec.lufs->low <= *spec.lufs->high);
    }
    check(!spec.dialog_gated || spec.lufs);
    for (const auto& v : {spec.tp_max, spec.lra_max, spec.leqm_max, spec.max_short_term, spec.max_momentary})
        check(finite_or_absent(v));
    for (int rate : spec.sample_rates) check(rate > 0);
    for (int depth : spec.bit_depths) check(depth >= 0 && depth <= 64);
    check(spec.lufs || spec.tp_max || spec.lra_max || spec.leqm_max || spec.max_short_term ||
          spec.max_momentary || !spec.sample_rates.empty() || !spec.bit_depths.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velmor::DeliverySpecsRead read = velmor::parse_delivery_specs(text);
    if (!read.refusal.empty()) {
        check(read.standards.empty());
        check(read.refusal.rfind("delivery_specs.json refused: ", 0) == 0);
        check(valid_utf8(read.refusal));
        // A message for a dialog, not a copy of the file.
        check(read.refusal.size() < 1000);
        return 0;
    }
    check(read.standards.size() <= velmor::MAX_CUSTOM_SPECS);
    for (const velmor::DeliveryStandard& s : read.standards) check_spec(s);

    // In effect, each is named by its key and its code and by nothing else's.
    velmor::set_custom_standards(read.standards);
    check(velmor::delivery_standards().size() == velmor::DELIVERY_STANDARDS.size() + read.standards.size());
    for (const velmor::DeliveryStandard& s : read.standards) {
        check(velmor::standard_key_for(s.key) == s.key);
        check(velmor::standard_key_for(s.code) == s.key);
        check(velmor::_standard_short_code(s.key) == s.code);
        check(velmor::_standard_display_label(s.key) == s.label);
        (void)velmor::standard_limits_text(s.spec);
        (void)velmor::judge_standard(velmor::LoudnessResult{}, s.spec);
    }
    velmor::set_custom_standards({});
    return 0;
}
