// Fuzzes the checks on preset import files: any bytes must give a checked document or a
// velmor::Error, never a crash or another exception. What Load makes of any preset object, the
// document's ones included, must itself pass the checks when written back.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "velmor/naming/preset_store.h"

namespace {

void check_load_result(const velmor::Json& preset) {
    const velmor::Json rewritten = velmor::preset_to_json(velmor::preset_from_json(preset));
    if (velmor::preset_problem(rewritten)) __builtin_trap();
    (void)velmor::preset_document_bytes(rewritten);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const velmor::Json document = velmor::parse_preset_import(bytes);
        if (!document.is_object() || document.empty()) __builtin_trap();
        for (const auto& [name, preset] : document.items()) {
            // A preset that passed the checks loads unchanged apart from its unknown keys.
            const velmor::ConventionRecord record = velmor::preset_from_json(preset);
            if (preset.contains("custom") && record.custom.size() != preset["custom"].size())
                __builtin_trap();
            if (preset.contains("iterators") && record.iterators.size() != preset["iterators"].size())
                __builtin_trap();
            check_load_result(preset);
        }
    } catch (const velmor::Error&) {
    }
    // Store files are hand-edited too: Load must cope with whatever parses.
    const velmor::Json parsed = velmor::Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!parsed.is_discarded()) {
        check_load_result(parsed);
        if (parsed.is_object())
            for (const auto& [name, preset] : parsed.items()) check_load_result(preset);
    }
    return 0;
}
